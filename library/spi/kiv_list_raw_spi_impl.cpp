#include "library/spi/kiv_list_raw_spi_impl.h"

#include "foundation/rt/shown_text.h"
#include "operations/listraw/point/kivn_end_point_list_raw.h"

namespace kiv::_spi {

::_kiv::node::KivnPoint* KivListRawSpiTraits::buildPoint(NodeProperties& properties, Listeners* listeners,
                                                         Handlers* handlers) {
    return ::_kiv::node::KivnListRawFactory::build(properties, listeners, handlers);
}

void KivListRawSpiTraits::setupOperation(const CommandProperties& command, NodeProperties& node) {
    for (uint64_t i = 0; i < command.getNumberOfPaths(); ++i) {
        node.addPath(command.getPath(i));
    }
    node.setQueryType(command.isQueryCommandName());
    node.setOptions(command.getCommandOptions());
}

void KivListRawSpiTraits::announce(LUZOLogHandler* handler, OutputAdapter* output, const NodeProperties& node) {
    const std::string& host = node.getHost();
    const uint16_t port = node.getPort();
    const uint64_t count = node.getNumberOfPaths();
    const auto file = [&](uint32_t index, const std::string& path) {
        if (output != nullptr) {
            output->onFileDetermined(index, host, port, path);
            return;
        }
        // No operand can end the record's line: it is written escaped.
        const std::string description = ::luzo::_rt::recordText(KivSpiUtility::getPathDescription(host, port, path));
        if (count >= 2) {
            _LUZOOLog(handler, CLAZZ, 0, __LINE__, "%s%u %s", FILE_LINE_, index, description.c_str());
        } else {
            _LUZOOLog(handler, CLAZZ, 0, __LINE__, "%s %s", FILE_LINE_, description.c_str());
        }
    };
    node.resetPathIterator();
    uint32_t index = 0;
    while (node.hasNextPath()) {
        file(index++, node.nextPath());
    }
    if (count == 0) {
        // Without a path the server lists its working directory.
        file(0, std::string());
    }
}

}  // namespace kiv::_spi
