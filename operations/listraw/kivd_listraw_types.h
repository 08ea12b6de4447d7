#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/kivd_event.h"
#include "driver/kivd_initiator_statistics.h"
#include "driver/kivd_manager.h"
#include "driver/kivd_properties.h"
#include "driver/kivd_responder_statistics.h"

namespace _kiv::driver::listraw {

namespace session {
class KivdListRawSessionManager;
}  // namespace session

// How the serving side's text refusing a path begins (": cannot access 'PATH' : CAUSE."): the
// client shows such a text as a failure, apart from the listing.
inline constexpr const char* KIVD_LISTRAW_REFUSAL = ": cannot access '";

// The path and the cause of a serving side's refusal text (without the cause's final "."); false
// for a text that is no refusal. A refusal without the " : " before its cause is all path.
bool kivdListRawRefusalOf(const std::string& text, std::string& path, std::string& cause);

// One text of a listing: the serving side's block number, the text in the host encoding and
// whether it ends a line.
class KivdListRawText {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::KivdListRawText";

    KivdListRawText(uint16_t sequence, std::string text, bool lineBreak)
        : sequence_(sequence), text_(std::move(text)), lineBreak_(lineBreak) {}
    virtual ~KivdListRawText() = default;

    // LuzoStdException when it cannot be allocated.
    static KivdListRawText* createInstance(uint16_t sequence, const std::string& text, bool lineBreak);
    virtual KivdListRawText* createClone() const;

    uint16_t getSequence() const { return sequence_; }
    const std::string& getText() const { return text_; }
    bool includeLineBreak() const { return lineBreak_; }

private:
    uint16_t sequence_;
    std::string text_;
    bool lineBreak_;
};

class KivdListRawEvent : public ::_kiv::driver::KivdEvent {
public:
    ~KivdListRawEvent() override = default;
    void setValues(uint16_t reason) { reason_ = reason; }
    uint16_t getReason() const { return reason_; }

private:
    uint16_t reason_ = 0;
};

class KivdListRawEventListener : public ::_kiv::driver::KivdEventListener {
public:
    ~KivdListRawEventListener() override = default;
    virtual void onBegin(KivdListRawEvent& event) = 0;
    virtual void onCompleted(KivdListRawEvent& event) = 0;
    virtual void onFailed(KivdListRawEvent& event) = 0;
};

// The operation keeps no counts of its own.
class KivdListRawResponderStatistics : public ::_kiv::driver::KivdResponderStatistics {
public:
    ~KivdListRawResponderStatistics() override = default;
    void printToStd() override {}
    void query(KivdListRawResponderStatistics&) const {}
};

class KivdListRawInitiatorStatistics : public ::_kiv::driver::KivdInitiatorStatistics {
public:
    ~KivdListRawInitiatorStatistics() override = default;
    void printToStd() override {}
};

// The manager both halves derive from.
class KivdListRawManager : public ::_kiv::driver::KivdManager {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::KivdListRawManager";
    ~KivdListRawManager() override = default;
};

// The listing's settings as the session negotiated them: the query flag, the listing options
// and the paths of the request, copied once at set-up.
class KivdListRawProperties : public ::_kiv::driver::KivdProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::KivdListRawProperties";

    ~KivdListRawProperties() override = default;

    virtual bool isQueryType() const { return queryType_; }
    virtual const std::string& getOptions() const { return options_; }
    virtual uint16_t getNumberOfPaths() const { return static_cast<uint16_t>(paths_.size()); }
    virtual void resetPathIterator() { position_ = 0; }
    virtual bool hasNextPath() const { return position_ < paths_.size(); }
    // LuzoIllegalStateException past the last path.
    virtual const std::string& nextPath();
    virtual void addPath(const std::string& path) { paths_.push_back(path); }

protected:
    // LuzoNullPointerException without a session manager.
    void _setup(session::KivdListRawSessionManager* sessionManager,
                const ::_kiv::node::KivnProperties& nodeProperties, ::_kiv::driver::KivdStringConverter* converter);

private:
    bool queryType_ = false;
    std::string options_;
    std::vector<std::string> paths_;
    size_t position_ = 0;
};

}  // namespace _kiv::driver::listraw
