#include "node/link/kivn_end_point_link.h"

#include "driver/link/kivd_link_loader.h"
#include "node/link/kivn_link_event_listeners.h"

template struct ::_kiv::node::KivnEndPointOperationTraits<::_kiv::node::KivnLinkPointTypes>;
