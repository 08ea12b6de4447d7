// Transfer filter rules: a rule line read as an option gives it (a rule line, an exclude
// pattern, an include pattern), put in a list and tried on a path at each point a transfer
// filters; and the route of rules received from the peer (a rule number, modifier bits and a
// pattern set one by one). Input: a byte of flags (bit 0: the path is a directory), the rule
// number and the modifier bits for the peer's route, then the rule text, a newline and the
// path. Refusals are exceptions of the runtime (a pattern the expression library refuses among
// them); a match the library gives up on may raise its own error; anything else that leaves is a
// fault.

#include <boost/regex.hpp>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "foundation/rt/exceptions.h"
#include "transfer/kivd_transfer_file_filter.h"

using _kiv::driver::transfer::filter::KivdTransferFileFilter;
using _kiv::driver::transfer::filter::KivdTransferFileFilterList;
namespace lr = luzo::_rt;

namespace {

constexpr unsigned char OPERATION_KINDS[] = {
    KivdTransferFileFilter::OP_SOURCE_LISTING_, KivdTransferFileFilter::OP_DESTINATION_FILE_RESPONDING_,
    KivdTransferFileFilter::OP_SOURCE_FILE_DELETE_CHECKING_,
    KivdTransferFileFilter::OP_SOURCE_FILE_DELETE_EXCLUDED_CHECKING_};

template <class Filter>
void tryAll(const Filter& filter, const std::string& path, bool isDirectory) {
    for (const unsigned char kind : OPERATION_KINDS) {
        bool accepted = false;
        bool rejected = false;
        try {
            const bool decided = filter.performFilter(path, isDirectory, kind, accepted, rejected);
            if (decided && !accepted && !rejected) __builtin_trap();  // a decision sets a flag
        } catch (const lr::LuzoException&) {
        } catch (const boost::regex_error&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) {
        return 0;
    }
    const bool isDirectory = (data[0] & 1) != 0;
    const unsigned char rule = data[1];
    const unsigned int modifiers = data[2];
    const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);
    const size_t newline = text.find('\n');
    const std::string line = text.substr(0, newline);
    const std::string path = KivdTransferFileFilter::normalizePathSpecifier(
        newline == std::string::npos ? std::string() : text.substr(newline + 1));

    KivdTransferFileFilterList list;
    for (const auto& [asExclude, asInclude] : {std::pair{false, false}, {true, false}, {false, true}}) {
        try {
            const KivdTransferFileFilter filter = KivdTransferFileFilter::validate(line, asExclude, asInclude);
            filter.toString();
            filter.getRegularExpression();
            list.add(filter);
        } catch (const lr::LuzoException&) {
        }
    }
    try {
        list.add(line);
    } catch (const lr::LuzoException&) {
    }
    list.fix();
    tryAll(list, path, isDirectory);

    KivdTransferFileFilter received;
    try {
        received.setRule(rule);
        received.setModifiers(modifiers);
        received.setPatternOrFilename(line);
        received.toString();
        tryAll(received, path, isDirectory);
    } catch (const lr::LuzoException&) {
    }
    return 0;
}
