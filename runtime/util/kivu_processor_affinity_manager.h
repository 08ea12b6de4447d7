#pragma once

#include <cstdint>
#include <mutex>

namespace _kiv::util {

// Processor counts of the host, the defaults derived from them, and the processor indexes the
// QwTP connection threads are pinned to. This platform hands out no index.
class KivuProcessorAffinityManager {
public:
    static constexpr const char* CLAZZ = "_kiv::util::KivuProcessorAffinityManager";

    static unsigned getNumberOfLogicalProcessors();
    static unsigned getNumberOfPhysicalProcessors();
    static unsigned getDefaultOfMemoryTransferConcurrencyNumberOfThreads();
    static unsigned getDefaultOfMultipleConnectionDegree();
    // The same defaults for given counts.
    static unsigned _memoryTransferConcurrencyFor(unsigned physical);
    static unsigned _multipleConnectionDegreeFor(unsigned physical, unsigned logical);

    static KivuProcessorAffinityManager* createWithSetup(unsigned int maxConcurrentThread,
                                                         unsigned int assignThreadUDPTransport, bool shared,
                                                         bool initialized);

    KivuProcessorAffinityManager(unsigned int maxConcurrentThread, unsigned int assignThreadUDPTransport, bool shared,
                                 bool initialized);
    KivuProcessorAffinityManager(const KivuProcessorAffinityManager&) = delete;
    KivuProcessorAffinityManager& operator=(const KivuProcessorAffinityManager&) = delete;
    virtual ~KivuProcessorAffinityManager() = default;

    void _setup(unsigned int maxConcurrentThread, unsigned int assignThreadUDPTransport, bool shared);
    virtual void teardown();
    virtual bool hasNextQwtpAffinityIndex();
    virtual uint16_t getNextQwtpAffinityIndex();

    static unsigned _roundNumberOfAssignmentsForQwtp(unsigned int requested, unsigned int processors);

private:
    std::mutex mutex_;
    [[maybe_unused]] bool setup_ = false;
    uint16_t handedOut_ = 0;
};

}  // namespace _kiv::util
