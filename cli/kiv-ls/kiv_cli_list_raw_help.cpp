#include <string>

#include "cli/kiv-ls/kiv_cli_list_raw_command_properties.h"

namespace _kiv::_cli::kiv_ls {

namespace {

// The lines both help texts begin with.
const char* const HELP_COMMON =
    "Usage: kiv-ls [OPTION]... [USER@]HOST[:PORT][:FILE] [:FILE]...\n"
    "   or: kiv-ls [OPTION]... --host=HOST [--port=PORT] [--user=USER] [FILE]...\n"
    "\n"
    "Check that each FILE exists on the server and may be listed there. The server\n"
    "starts no listing program: it sends no listing, only its exit code\n"
    "(\"ExitCode : 0\"); a FILE that is missing or refused is named on standard\n"
    "error and fails the run.\n"
    "\n"
    "  -q, --query-cmdname         ask the server for the name of its listing\n"
    "                              command; it runs none, so the answer is empty\n"
    "  -o, --cmd-options=OPTIONS   options for a listing command on the server;\n"
    "                              taken and sent, but no command runs\n"
    "  -V, --version               output version information and exit\n"
    "  -h, --help                  display this help and exit\n"
    "\n"
    "      --host=HOST             a server host\n"
    "      --port=PORT             a port number of a server on the server\n"
    "      --user=USER             a user name used to connect to the host\n"
    "      --password=PASSWORD     a password for the user on the host or a pass\n"
    "                              phrase of your private key\n"
    "\n";

const char* const HELP_SHORT_END = "Please type '-hh' for more details of transport options and other options.\n";

// The transport and other options; no access hash, which only the environment gives.
const char* const HELP_LONG_END =
    "QwTP options:                         \n"
    "  --qwtp                      use Quick-wide Transfer protocol\n"
    "                              (QwTP2)\n"
    "  --qwtp-cong=QMODE           request QMODE for an QwTP congestion control\n"
    "                              QMODE is F(FAIR), S(FAIR_FAST_START), \n"
    "                              M(MODEST), A(AGGRESSIVE) or D(DEFAULT)\n"
    "  --qwtp-mss=QMSS             determine an MSS of QwTP by QMSS\n"
    "                              QMMS is a size in bytes (supposed to be MTU \n"
    "                              - 44 bytes), N(NONE) or D(DEFAULT)\n"
    "  --qwtp-sndbuf=QSNDBUF       request QSNDBUF for a sending buffer size in \n"
    "                              maximum on QwTP\n"
    "                              QSNDBUF is a size in bytes, e.g. 100MB, or \n"
    "                              D(DEFAULT)\n"
    "  --qwtp-rcvbuf=QRCVBUF       request QRCVBUF for a receiving buffer size \n"
    "                              in maximum on QwTP\n"
    "                              QRCVBUF is a size in bytes, e.g. 200MB, or \n"
    "                              D(DEFAULT)\n"
    "\n"
    "WS/WSS options:                         \n"
    "  --wss                       use WebSocket protocol with SSL/TLS\n"
    "  --ws                        use WebSocket protocol without SSL/TLS\n"
    "  --ws-proxy-direct           disable proxy and connect in direct\n"
    "  --ws-proxy=PROXY            use a proxy specified on WebSocket protocol \n"
    "                              including SSL/TLS\n"
    "  --wss-no-check-certificate  ignore checking server certificates on \n"
    "                              SSL/TLS\n"
    "\n"
    "TCP options:                         \n"
    "  --tcp                       use TCP protocol.\n"
    "\n"
    "Other options:                         \n"
    "  --no-agent                  don't use the SSH agent\n"
    "  --ident-bound-agent         use agent keys bound to IdentityFile\n"
    "  --ident-select=PATHDESC     choose an IdentityFile with its description\n"
    "  --config-test               run syntax tests for a configuration file and \n"
    "                              command-line arguments, display it and exit\n"
    "  --system-info               show system information, e.g. CPU info.\n"
    "  --run-host-benchmark        run host machine benchmark\n"
    "  --run-host-benchmark-categories\tcategories of the benchmark\n"
    "  --config-file=FILE          specify a path for a configuration file\n"
    "  --config-option=OPTION      apply OPTION to the configuration\n"
    "  --show-config-options       show configuration options.\n"
    "  --stat-log-file=PATH        specify a path where outputting logs for \n"
    "                              statistics\n"
    "  --kiv-out=FILE              save running results each file into FILE \n"
    "                              instead of .kiv.out\n"
    "  --kiv-diag=FILE             specify a path where outputting logs for \n"
    "                              diagnostic\n"
    "  --multi-run=PATH[:SWITCH]   a logging mode for multiple clients running \n"
    "                              at a directory or going out to the background\n"
    "                               PATH : a base to save statistics and logs\n"
    "                               SWITCH : specify what should be saved\n"
    "                                 'A' indicates application statistics\n"
    "                                 'T' indicates transport statistics\n"
    "                                 'R' indicates a running record\n"
    "                                 'L' indicates an application log\n"
    "                                 'FULL' means 'ATRL'\n"
    "                                 'THRU' means the default\n"
    "  --include-conf-from-cwd     Include conf path relative from working dir\n"
    "  --no-earlier-serv-compat    Don't try earlier server compatibility\n";

}  // namespace

const std::string& KivCLIListRawCommandProperties::getHelpText(bool detailed) {
    static const std::string shortText = std::string(HELP_COMMON) + HELP_SHORT_END;
    static const std::string longText = std::string(HELP_COMMON) + HELP_LONG_END;
    return detailed ? longText : shortText;
}

}  // namespace _kiv::_cli::kiv_ls
