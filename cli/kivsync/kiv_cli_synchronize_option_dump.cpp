/*
 * Prints the sources, the destination and the effective options to standard output, one option to
 * a line. How often config-test was given sets the detail: none gives a bare options header, one
 * the full list, two or more also the dry-run keep flags and the single filter rules. print drives
 * the dump, and small helpers fix the shape of a line, which the tests compare letter by letter.
 * From level one on, the source list has to be set up first. At each level the last step hands the
 * log path to _print.
 */
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "cli/kivsync/kiv_cli_synchronize_command_properties.h"

namespace _kiv::_cli::kivsync {

using Self = KivCLISynchronizeCommandProperties;

namespace {

constexpr const char* SOURCES_HEADER = "-- [Sources] ---------------------------------------------------------------";
constexpr const char* DESTINATION_HEADER = "-- [Destination] -----------------------------------------------------------";
constexpr const char* OPTIONS_HEADER = "-- [Command Options] -------------------------------------------------------";

const char* enabled(bool value) { return value ? "enable" : "disable"; }

}  // namespace

void Self::printSourceList() const {
    // Runs before the first use of sources_ and throws when no list was set up; print has already
    // put out the Sources header by then.
    _checkSourcePathList();
    // The iterator lives in sources_ itself. Without the reset a second dump would start where the
    // last walk ended and show no sources.
    sources_->resetTargetFilePathIterator();
    while (sources_->hasNextTargetFilePath()) {
        const ::_kiv::_cli::_common::TargetFilePath* entry = sources_->nextTargetFilePath();
        if (entry == nullptr) continue;
        // The blank indents the operand; printTargetPath ends the line itself, as nothing here
        // writes a newline.
        std::fputc(' ', stdout);
        entry->printTargetPath();
    }
}

void Self::printDestination() const {
    // A missing destination is no error: print then shows the header with nothing beneath it.
    if (!destination_) return;
    std::fputc(' ', stdout);
    destination_->printTargetPath();
}

// " label" padded to 15, or one blank after a longer label, then ": ".
void Self::_printLabel(const char* label) {
    // The limit is inclusive: "one-file-system" has exactly 15 characters and takes the padded
    // form with no blank before the colon, while "copy-unsafe-links" has 17 and takes the other.
    if (std::strlen(label) > 15) {
        std::printf(" %s : ", label);
    } else {
        std::printf(" %-15s: ", label);
    }
}

void Self::_printSwitch(const char* label, bool value) const {
    _printLabel(label);
    std::printf("%s%s\n", enabled(value), "");
}

namespace {

// printf reads the argument by the conversion alone, so each caller must cast to exactly the type
// its format names.
template <class V>
void printNumber(const char* format, V value) {
    std::printf(format, value);
}

}  // namespace

// A null property prints "-", a default prints in brackets as in "- [5]", and a given value prints
// bare, so a default can be told from the same number typed by hand.
template <class P>
void Self::_printValue(const char* label, const std::unique_ptr<P>& property, const char* format) const {
    _printLabel(label);
    if (!property) {
        std::fputs("-\n", stdout);
        return;
    }
    if (property->hasDefault()) std::fputs("- [", stdout);
    // A conversion that does not fit its argument is undefined behaviour, and the properties hold
    // integers of different widths, so the format text picks the cast. Any format other than the
    // first three is printed as %llu.
    if (std::strcmp(format, "%lu") == 0) {
        printNumber(format, static_cast<unsigned long>(property->getValue()));
    } else if (std::strcmp(format, "%ld") == 0) {
        printNumber(format, static_cast<long>(property->getValue()));
    } else if (std::strcmp(format, "%lld") == 0) {
        printNumber(format, static_cast<long long>(property->getValue()));
    } else {
        printNumber("%llu", static_cast<unsigned long long>(property->getValue()));
    }
    // Closes the bracket opened before the number, so both hasDefault tests have to agree.
    std::fputs(property->hasDefault() ? "]\n" : "\n", stdout);
}

// Uses the same three forms as _printValue, for example "- [%n%L]" for the default out-format. The
// text is passed as an argument and not as the format, because such values contain percent signs.
void Self::_printText(const char* label, const std::unique_ptr<StringProperty>& property) const {
    _printLabel(label);
    if (!property) {
        std::fputs("-\n", stdout);
    } else if (property->hasDefault()) {
        std::printf("- [%s]\n", property->getValue().c_str());
    } else {
        std::printf("%s\n", property->getValue().c_str());
    }
}

// Shows the first value given and how many followed it. Three excludes A, B and C give "A (other 2
// excludes)", two give "A (other 1 exclude)", one gives "A" and none gives "-".
void Self::_printRecord(const char* label, const FirstOccurrence& record, const char* singular, const char* plural) {
    _printLabel(label);
    if (record.count >= 3) {
        std::printf("%s (other %u %s)\n", record.value.c_str(), static_cast<unsigned>(record.count - 1), plural);
    } else if (record.count == 2) {
        std::printf("%s (other %u %s)\n", record.value.c_str(), 1u, singular);
    } else {
        std::printf("%s\n", record.count == 1 ? record.value.c_str() : "-");
    }
}

void Self::print(const std::string& applicationLogPath) const {
    const int level = getConfigTestCount();
    // Level 0 does not touch the source list, so print works here without one.
    if (level < 1) {
        std::puts(OPTIONS_HEADER);
    } else {
        std::puts(SOURCES_HEADER);
        printSourceList();
        std::puts(DESTINATION_HEADER);
        printDestination();
        std::puts(OPTIONS_HEADER);

        _printValue("verbose", verbose_, "%lu");
        _printText("info", pInfo_);
        // _yes answers false for a switch that was never given, so switches read "disable" where
        // an absent value reads "-".
        _printSwitch("quiet", _yes(pQuiet_));
        _printSwitch("checksum", _yes(pChecksum_));
        _printSwitch("archive", _yes(pArchive_));
        _printSwitch("recursive", _yes(pRecursive_));
        _printSwitch("relative", _yes(pRelative_));
        _printSwitch("no-implied-dirs", _yes(pNoImpliedDirs_));
        _printSwitch("backup", _yes(pBackup_));
        _printText("backup-dir", pBackupDir_);
        _printText("suffix", pSuffix_);
        _printSwitch("update", _yes(pUpdate_));
        _printSwitch("inplace", _yes(pInplace_));
        _printSwitch("dirs", _yes(pDirs_));
        _printSwitch("links", _yes(pLinks_));
        _printSwitch("copy-links", _yes(pCopyLinks_));
        _printSwitch("copy-unsafe-links", _yes(pCopyUnsafeLinks_));
        _printSwitch("safe-links", _yes(pSafeLinks_));
        _printSwitch("copy-dirlinks", _yes(pCopyDirlinks_));
        _printSwitch("keep-dirlinks", _yes(pKeepDirlinks_));
        _printSwitch("perms", _yes(pPerms_));
        _printSwitch("executability", _yes(pExecutability_));
        _printText("chmod", pChmod_);
        _printSwitch("owner", _yes(pOwner_));
        _printSwitch("group", _yes(pGroup_));
        _printSwitch("devices", _yes(pDevices_));
        _printSwitch("specials", _yes(pSpecials_));
        _printSwitch("-D", _yes(pD_));
        _printSwitch("times", _yes(pTimes_));
        _printSwitch("omit-dir-times", _yes(pOmitDirTimes_));
        _printSwitch("omit-link-times", _yes(pOmitLinkTimes_));
        _printSwitch("super", _yes(pSuper_));
        _printSwitch("no-super", _yes(pNoSuper_));

        const bool dryRun = getDryRun();
        // A spec of "0:0" turns the dry run on but has no numbers to show, so the line says just
        // "enable". One non-zero half is enough to print both, as in "[3 files, size 4096]" for
        // "3:4096".
        const bool numbered = dryRunSpec_ && (dryRunSpec_->getNumberOfFiles() != 0 || dryRunSpec_->getFileSize() != 0);
        const long files = numbered ? static_cast<long>(dryRunSpec_->getNumberOfFiles()) : 0;
        const long long size = numbered ? static_cast<long long>(dryRunSpec_->getFileSize()) : 0;
        if (level < 2) {
            if (numbered) {
                std::printf(" dry-run        : %s [%ld files, size %lld]\n", enabled(dryRun), files, size);
            } else {
                std::printf(" dry-run        : %s\n", enabled(dryRun));
            }
        } else {
            const int keepRead = _yes(pDryRunKeepRead_) ? 1 : 0;
            const int keepWrite = _yes(pDryRunKeepWrite_) ? 1 : 0;
            const int keepMemalign = _yes(pDryRunKeepMemalign_) ? 1 : 0;
            if (numbered) {
                std::printf(
                    " dry-run        : %s [%ld files, size %lld, keep_read %d, keep_write %d, keep_memalgin %d]\n",
                    enabled(dryRun), files, size, keepRead, keepWrite, keepMemalign);
            } else {
                std::printf(" dry-run        : %s [keep_read %d, keep_write %d, keep_memalign %d]\n", enabled(dryRun),
                            keepRead, keepWrite, keepMemalign);
            }
        }

        _printSwitch("auto-rerun", _yes(pAutoRerun_));
        _printSwitch("whole-file", _yes(pWholeFile_));
        const uint8_t oneFileSystem = getOneFileSystem();
        if (oneFileSystem != 0) {
            // The setting counts repeats: a value of 1 prints create_boundary_dir=1, a value of 2
            // prints 0.
            std::printf(" one-file-system: %s (create_boundary_dir=%d)\n", enabled(true), oneFileSystem == 1 ? 1 : 0);
        } else {
            std::printf(" one-file-system: %s\n", enabled(false));
        }
        _printSwitch("existing", _yes(pExisting_));
        _printSwitch("ignore-existing", _yes(pIgnoreExisting_));
        _printSwitch("delete", _yes(pDelete_));
        _printSwitch("delete-before", _yes(pDeleteBefore_));
        _printSwitch("delete-during", _yes(pDeleteDuring_));
        _printSwitch("delete-delay", _yes(pDeleteDelay_));
        _printSwitch("delete-after", _yes(pDeleteAfter_));
        _printSwitch("delete-excluded", _yes(pDeleteExcluded_));
        _printSwitch("force", _yes(pForce_));
        _printValue("max-delete", maxDelete_, "%ld");
        _printValue("max-size", maxSize_, "%lld");
        _printValue("min-size", minSize_, "%lld");
        _printSwitch("partial", _yes(pPartial_));
        _printText("partial-dir", pPartialDir_);
        _printSwitch("prune-empty-dirs", _yes(pPruneEmptyDirs_));
        _printSwitch("numeric-ids", _yes(pNumericIds_));
        _printText("usermap", pUsermap_);
        _printText("groupmap", pGroupmap_);
        _printText("chown", pChown_);
        _printSwitch("ignore-times", _yes(pIgnoreTimes_));
        _printSwitch("size-only", _yes(pSizeOnly_));
        _printValue("modify-window", modifyWindow_, "%ld");
        _printText("temp-dir", pTempDir_);
        _printSwitch("compress", _yes(pCompress_));
        _printValue("compress-level", compressLevel_, "%ld");
        // The counter behind this option is reduced to on or off; the rules it added show up in
        // the filter list at level 2.
        _printSwitch("kiv-exclude", getKivExclude() != 0);
        // The records hold the text as typed, while the filter list below holds normalized rules:
        // "- *.bak" here is "exclude *.bak" there.
        _printRecord("filter", filterRecord_, "filter", "filters");
        _printRecord("exclude", excludeRecord_, "exclude", "excludes");
        _printRecord("exclude-from", excludeFromRecord_, "exclude-from", "exclude-froms");
        _printRecord("include", includeRecord_, "include", "includes");
        _printRecord("include-from", includeFromRecord_, "include-from", "include-froms");
        if (level >= 2 && filters_ && filters_->getNumberOfFilters() > 0) {
            // Listing moves an iterator, and a const dump must not disturb the position kept in
            // filters_, so the walk uses a clone. The reset starts it at the first rule, whatever
            // position the clone came with.
            std::unique_ptr<KivCLIFiltersProperty> rules(filters_->createClone());
            rules->resetFiltersIterator();
            std::printf(" filters\t    : num=%zu\n", rules->getNumberOfFilters());
            for (size_t index = 0; rules->hasNextFilter(); ++index) {
                std::printf(" filter[%zu]\t : %s\n", index, rules->getNextFilter().c_str());
            }
        }
        _printText("files-from", pFilesFrom_);
        _printSwitch("stats", _yes(pStats_));
        _printSwitch("human-readable", _yes(pHumanReadable_));
        _printSwitch("progress", _yes(pProgress_));
        _printSwitch("-P", _yes(pP_));
        _printSwitch("itemize-changes", _yes(pItemizeChanges_));
        _printText("out-format", pOutFormat_);
        _printText("log-file", pLogFile_);
        // The stored value is in bytes and not in the units typed: "100" shows as 102400.
        _printValue("bwlimit", bwlimit_, "%llu");
        _printText("stop-at", pStopAt_);
        _printValue("stop-after", stopAfter_, "%ld");
    }
    // Empties the stdio buffer before _print takes over, so the dump has reached the descriptor by
    // then.
    std::fflush(stdout);
    _print(applicationLogPath, "kiv-log-file", "kiv-stat-log-file");
}

}  // namespace _kiv::_cli::kivsync
