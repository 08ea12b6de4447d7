/*
 * Reads the processor counts from the system, derives default thread and connection numbers from
 * them, and limits how many processors a QwTP request may take. The getDefault methods only fetch
 * the counts and pass them to underscore functions, which do plain arithmetic on their arguments.
 */
#include "runtime/util/kivu_processor_affinity_manager.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "platform/kiv_platform.h"
#include "runtime/log/kiv_cli_terminal_log.h"

namespace _kiv::util {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;

namespace {

// A failed query and a negative count both become 0, so callers see no error. With both counts at
// 0 the connection degree is 1 and the transfer concurrency 0.
unsigned sysctlCount(const char* name) {
    int64_t value = 0;
    if (kiv_platform_sysctl_int64(name, &value) != 0 || value < 0) {
        return 0;
    }
    return static_cast<unsigned>(value);
}

}  // namespace

unsigned KivuProcessorAffinityManager::getNumberOfLogicalProcessors() { return sysctlCount("hw.logicalcpu"); }

unsigned KivuProcessorAffinityManager::getNumberOfPhysicalProcessors() { return sysctlCount("hw.physicalcpu"); }

unsigned KivuProcessorAffinityManager::_memoryTransferConcurrencyFor(unsigned physical) {
    // Half the physical processors, at most 16: 33 / 2 is already 16, so the cap joins on without
    // a jump.
    return physical > 33 ? 16 : physical / 2;
}

unsigned KivuProcessorAffinityManager::_multipleConnectionDegreeFor(unsigned physical, unsigned logical) {
    unsigned r = 0;
    // With more logical than physical processors the physical count is used whole, otherwise half
    // the logical count. 8 and 16 give 8 + 1 = 9, 8 and 8 give 4 + 1 = 5, and 25 is the upper
    // limit.
    if (physical < logical) {
        r = physical;
    } else if (logical < 2) {
        return 1;
    } else {
        r = logical / 2;
    }
    if (r < 2) {
        return r;
    }
    return r + 1 > 25 ? 25 : r + 1;
}

unsigned KivuProcessorAffinityManager::getDefaultOfMemoryTransferConcurrencyNumberOfThreads() {
    return _memoryTransferConcurrencyFor(getNumberOfPhysicalProcessors());
}

unsigned KivuProcessorAffinityManager::getDefaultOfMultipleConnectionDegree() {
    return _multipleConnectionDegreeFor(getNumberOfPhysicalProcessors(), getNumberOfLogicalProcessors());
}

KivuProcessorAffinityManager* KivuProcessorAffinityManager::createWithSetup(unsigned int maxConcurrentThread,
                                                                            unsigned int assignThreadUDPTransport,
                                                                            bool shared, bool initialized) {
    try {
        // The caller receives a raw pointer and has to delete it.
        return new KivuProcessorAffinityManager(maxConcurrentThread, assignThreadUDPTransport, shared, initialized);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivuProcessorAffinityManager::KivuProcessorAffinityManager(unsigned int, unsigned int, bool, bool) {}

void KivuProcessorAffinityManager::_setup(unsigned int, unsigned int, bool) {}

void KivuProcessorAffinityManager::teardown() {}

bool KivuProcessorAffinityManager::hasNextQwtpAffinityIndex() { return false; }

uint16_t KivuProcessorAffinityManager::getNextQwtpAffinityIndex() {
    // The test and the increment share one lock so that two threads cannot draw the same index.
    // std::mutex is not recursive, so hasNextQwtpAffinityIndex must not lock mutex_ itself.
    std::lock_guard<std::mutex> lock(mutex_);
    if (!hasNextQwtpAffinityIndex()) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return handedOut_++;
}

unsigned KivuProcessorAffinityManager::_roundNumberOfAssignmentsForQwtp(unsigned int requested,
                                                                        unsigned int processors) {
    if (requested == 0) {
        return 0;
    }
    // Two processors are kept back: of 8, a request for 6 stands and 7 becomes 6. The first
    // condition stops the unsigned subtraction from wrapping to a huge number.
    if (processors >= 2 && requested <= processors - 2) {
        return requested;
    }
    if (processors < 3) {
        throw LuzoIllegalArgumentException(
            CLAZZ, __LINE__,
            "You could not set affinity to QwTP because a room more than a processor is needed for application "
            "affinity.");
    }
    // At least 3 processors are present at this point, so the result is 1 or more.
    const unsigned rounded = processors - 2;
    _KIV_CLITerminalLog(false, "The number of processors where affinity of QwTP is set is rounded (%u -> %u).",
                        requested, rounded);
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "The number of processors where affinity of QwTP is set is rounded (%u -> %u).",
                 requested, rounded);
    return rounded;
}

}  // namespace _kiv::util
