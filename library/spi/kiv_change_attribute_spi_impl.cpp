#include "library/spi/kiv_change_attribute_spi_impl.h"

#include "foundation/log/luzo_output_log.h"
#include "foundation/rt/shown_text.h"
#include "operations/chattr/point/kivn_end_point_change_attribute.h"

namespace kiv::_spi {

using Traits = KivChangeAttributeSpiTraits;

::_kiv::node::KivnPoint* Traits::buildPoint(NodeProperties& properties, Listeners* listeners, Handlers* handlers) {
    return ::_kiv::node::KivnChangeAttributeFactory::build(properties, listeners, handlers);
}

void Traits::setupOperation(const CommandProperties& command, NodeProperties& node) {
    node.setNoDereference(command.isNoDereference());
    node.setIgnoreLink(command.isIgnoreLink());
    node.setRecursive(command.isRecursive());
    node.setFollowCmdLinkDir(command.isFollowCmdLinkDir());
    node.setFollowAll(command.isFollowAll());
    node.setNoFollow(command.isNoFollow());
    node.setUsingModeSubstitute(command.isUsingModeSubstitute());
    node.setUsingModePlus(command.isUsingModePlus());
    node.setUsingModeMinus(command.isUsingModeMinus());
    node.setModesSubstitute(command.getModesSubstitute());
    node.setModesPlus(command.getModesPlus());
    node.setModesMinus(command.getModesMinus());
    node.setModeModifiers(command.getModeModifiers());
    node.setUsingOwnerUidNumber(command.isUsingOwnerUidNumber());
    node.setUsingOwnerGidNumber(command.isUsingOwnerGidNumber());
    node.setUsingOwnerUidString(command.isUsingOwnerUidString());
    node.setUsingOwnerGidString(command.isUsingOwnerGidString());
    node.setUidNumber(command.getUidNumber());
    node.setGidNumber(command.getGidNumber());
    node.setUidString(command.getUidString());
    node.setGidString(command.getGidString());
    for (uint64_t i = 0; i < command.getNumberOfPaths(); ++i) {
        node.addPath(command.getPath(i));
    }
}

void Traits::announce(LUZOLogHandler* handler, OutputAdapter*, const NodeProperties& node) {
    _LUZOOLog(handler, CLAZZ, 0, __LINE__, "HOST %s:%u", ::luzo::_rt::recordText(node.getHost()).c_str(),
              static_cast<unsigned>(node.getPort()));
}

}  // namespace kiv::_spi
