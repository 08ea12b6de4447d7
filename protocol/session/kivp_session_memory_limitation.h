#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace _kiv::proto {

// The byte or count limit of one buffer queue of a session, derived from the process's memory
// budget by a right shift (the factor), with the refusals counted by name under a mark.
class KivpSessionMemoryLimitation {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionMemoryLimitation";

    KivpSessionMemoryLimitation();
    KivpSessionMemoryLimitation(const KivpSessionMemoryLimitation&) = delete;
    KivpSessionMemoryLimitation& operator=(const KivpSessionMemoryLimitation&) = delete;
    virtual ~KivpSessionMemoryLimitation();

    // Null raises LuzoNullPointerException; "none" at construction. The channels of a bonded
    // session set it each from its own thread.
    void setMark(const char* mark);
    std::string getMark() const;
    // Above 62 raises LuzoIllegalArgumentException; negative factors are kept as given.
    void setFactor(int factor);
    int getFactor() const { return factor_; }
    // Negative means no limit; a negative factor raises LuzoIllegalStateException.
    long long getLimit();
    // True when there is no limit or the limit is greater than count; otherwise one refusal is
    // counted under the name.
    bool moreThan(unsigned int count, const char* name);
    bool moreThan(unsigned long long count, const char* name);

protected:
    long long _getLimit();
    void _countUnsatisfied(const char* name);
    void _dumpUnsatisfied();
    void _m_destruct();

private:
    std::string mark_ {"none"};
    std::atomic<int> factor_ {0};
    mutable std::mutex mutex_;
    unsigned long long refusals_ = 0;
    std::unordered_map<std::string, unsigned long long> refusalsByName_;
};

}  // namespace _kiv::proto
