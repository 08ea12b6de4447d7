/*
 * Joins kivchmod's help texts from a common head: the short one ends with a pointer to -hh, the
 * detailed one goes on with the option sections that kivchown shows too. Both strings are built
 * once and handed out by reference.
 */
#include <string>

#include "cli/kivchmod/kiv_cli_change_mode_command_properties.h"
#include "cli/kivchown/kiv_cli_change_owner_command_properties.h"

namespace _kiv::_cli::kivchmod {

namespace {

// The lines before the sections of the detailed help (trailing blanks as they stand).
const char* const HELP_HEAD =
    "Usage: kivchmod [OPTION]... MODE[,MODE...] [USER@]HOST[:PORT]:FILE [:FILE]...\n"
    "   or: kivchmod [OPTION]... OCTAL-MODE [USER@]HOST[:PORT]:FILE [:FILE]...\n"
    "   or: kivchmod [OPTION]... --host=HOST [--port=PORT] [--user=USER] MODE[,MODE...] FILE...\n"
    "   or: kivchmod [OPTION]... --host=HOST [--port=PORT] [--user=USER] OCTAL-MODE FILE...\n"
    "\n"
    "Change the mode of each FILE to MODE or OCTAL-MODE.\n"
    "\n"
    "  -R, --recursive             change the modes of files and directories\n"
    "                              recursively\n"
    "  -V, --version               output version information and exit\n"
    "  -h, --help                  display this help and exit\n"
    "\n"
    "Each MODE is of the form '[ugoa]*([-+=]([rwxXst]*|[ugo]))+|[-+=][0-7]+'.\n"
    "\n"
    "      --host=HOST             a server host\n"
    "      --port=PORT             a port number of a service on the host\n"
    "      --user=USER             a user name used to connect to the host\n"
    "      --password=PASSWORD     a password for the user on the host or a pass\n"
    "                              phrase of your private key\n"
    "\n";

const char* const HELP_SHORT_END =
    "Please type '-hh' for more details of transport options and other options.\n";

}  // namespace

// puts adds one more line break, so both texts end with an empty line.
const std::string& KivCLIChangeModeCommandProperties::getHelpText(bool detailed) {
    // Both texts are built on the first call, whichever is asked for, and live until the program
    // ends, so a caller may keep the reference.
    static const std::string shortText = std::string(HELP_HEAD) + HELP_SHORT_END;
    // An edit to the sections shared with kivchown changes this text as well, and with it the 82
    // lines and 4606 bytes the front-end test expects.
    static const std::string longText = std::string(HELP_HEAD) + ::_kiv::_cli::kivchown::getChangeAttributeHelpSections();
    return detailed ? longText : shortText;
}

}  // namespace _kiv::_cli::kivchmod
