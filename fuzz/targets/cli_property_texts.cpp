// Option and configuration value texts: the first input byte picks the reader, the rest is the
// text. Refusals are exceptions of the runtime; anything else that leaves is a fault.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "cli/common/prop/kiv_cli_date_and_time_property.h"
#include "cli/common/prop/kiv_cli_deep_disk_benchmark_block_sizes_property.h"
#include "cli/common/prop/kiv_cli_log_properties.h"
#include "cli/common/prop/kiv_cli_multi_run_property.h"
#include "cli/common/prop/kiv_cli_no_disk_io_property.h"
#include "cli/common/prop/kiv_cli_qwtp_property.h"
#include "cli/common/prop/kiv_cli_remote_operation_call_property.h"
#include "cli/common/prop/kiv_cli_scalar_properties.h"
#include "foundation/rt/exceptions.h"

using namespace _kiv::_cli::_common::prop;

namespace {

// A fixed "now" (2024-06-15 12:00 local), so that whether a date lies ahead never changes.
int fixedNow(struct tm* out) {
    *out = {};
    // Years count from 1900, so 124 is 2024.
    out->tm_year = 124;
    // Months count from 0, so 5 is June.
    out->tm_mon = 5;
    out->tm_mday = 15;
    out->tm_hour = 12;
    // A negative value leaves it to the C library to work out whether daylight saving time
    // applies.
    out->tm_isdst = -1;
    return 0;
}

// Takes ownership of a new property and clones it once. The clone is gone by the time the caller
// uses the property, so the getters called afterwards would touch freed memory if the two shared
// any by mistake.
template <class Property>
std::unique_ptr<Property> created(Property* taken) {
    std::unique_ptr<Property> property(taken);
    std::unique_ptr<Property> clone(property->createClone());
    return property;
}

// Reads the settings of a rolling log, asking first which kind of rolling is on. The size and its
// number of backups go together; the date pattern is tested apart from them.
void rolling(const KivCLIRollingSupportedLogProperty& log) {
    if (log.isRollingInFileSize()) {
        log.getRollingFileSize();
        log.getRollingFileSizeNumberOfBackups();
    }
    if (log.isRollingInDatePattern()) log.getRollingDatePattern();
}

// Parses the text with the chosen reader, then calls the getters on what came out and drops their
// results. Optional parts are read after the property says it has them. A refusal leaves through
// here to the entry point, so the getters of a refused text are never reached.
void read(uint8_t reader, const std::string& text) {
    switch (reader) {
        case 0:
            KivCLIDateAndTimeProperty::validate(text);
            break;
        case 1: {
            auto udp = created(KivCLIQwtpProperty::createInstance("udp", text, false));
            if (udp->isBiPort()) udp->getPort();
            if (udp->hasCongControl()) udp->getCongControl();
            udp->getSendingBufferSize();
            udp->getReceivingBufferSize();
            udp->getMss();
            break;
        }
        case 2: {
            auto run = created(KivCLIMultiRunProperty::createInstance("multi-run", text, false));
            if (run->hasRecordPath()) run->getRecordPath();
            if (run->hasOutputSwitch()) run->getOutputSwitch();
            run->isOutputSwitchThroughOnApplicationLogging();
            run->isOutputSwitchSetOnApplicationLogging();
            break;
        }
        case 3: {
            auto roc = created(KivCLIRemoteOperationCallProperty::createInstance("roc", text, false));
            roc->getHostname();
            if (roc->hasPort()) roc->getPort();
            break;
        }
        case 4: {
            auto dry = created(KivCLINoDiskIOProperty::createInstance("dry-run-spec", text, false));
            dry->getNumberOfFiles();
            dry->getFileSize();
            break;
        }
        case 5:
            // The temporary pointer lives until the end of the whole statement, so the reference
            // passed to rolling stays valid during the call.
            rolling(*created(KivCLIRollingSupportedLogProperty::createInstance("r", text, false)));
            break;
        case 6: {
            auto log = created(KivCLIApplicationStatLogProperty::createInstance("ApplicationStatLog", text, false));
            log->isEnabled();
            // The log is passed by reference as the rolling type, so the same checks serve this
            // reader, the transport log and the plain rolling log.
            rolling(*log);
            break;
        }
        case 7: {
            auto log = created(KivCLITransportStatLogProperty::createInstance("TransportStatLog", text, false));
            log->isEnabled();
            if (log->hasAmountOfCache()) log->getAmountOfCache();
            rolling(*log);
            break;
        }
        case 8: {
            // Made from a name alone, without the text, so it is held directly instead of going
            // through created, and it isn't cloned.
            std::unique_ptr<KivCLIDeepDiskBenchmarkBlockSizesProperty> sizes(
                KivCLIDeepDiskBenchmarkBlockSizesProperty::createInstance("DeepDiskBenchmarkBlockSizes"));
            // The text arrives here; the description is then built from the sizes the update left
            // behind.
            sizes->update(text);
            sizes->getDescription();
            break;
        }
        case 9:
            KivCLIStrictHostKeyCheckingProperty::_validate(text);
            break;
        case 10:
            KivCLISizeProperty::_parseAsSizeString(text);
            break;
        case 11:
            KivCLIULongProperty::_parseAsULongString(text);
            break;
        case 12:
            KivCLILongProperty::_parseLong(text);
            break;
        case 13:
            KivCLIUShortProperty::_parseAsUShortString(text);
            break;
        case 14:
            KivCLIIntegerProperty::_parseAsIntegerString(text);
            break;
        // Reached by 15 alone, since the caller passes a remainder of 16 and the values 0 to 14
        // have cases of their own.
        default:
            KivCLIUIntegerProperty::_parseAsUIntegerString(text);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once, before the first text is read. TZ has to be set before tzset picks it up, and the
    // clock has to be replaced before a date is validated; otherwise the same input could give
    // different results on another machine or day.
    static const bool fixed = [] {
        setenv("TZ", "UTC", 1);
        tzset();
        KivCLIDateAndTimeProperty::_setCurrentTimeFunction(fixedNow);
        return true;
    }();
    (void)fixed;
    // The selector byte must exist: without this check data[0] would be read from an empty input
    // and size - 1 would wrap around.
    if (size == 0) {
        return 0;
    }
    try {
        // A first byte of 37 gives 37 % 16 = 5, the plain rolling log. The length is passed
        // explicitly, so zero bytes stay in the text, and an input of one byte gives an empty
        // text.
        read(data[0] % 16, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    } catch (const luzo::_rt::LuzoException&) {
    }
    return 0;
}
