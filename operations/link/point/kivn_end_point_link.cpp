#include "operations/link/point/kivn_end_point_link.h"

#include "operations/link/kivd_link_loader.h"
#include "operations/link/point/kivn_link_event_listeners.h"

template struct ::_kiv::node::KivnEndPointOperationTraits<::_kiv::node::KivnLinkPointTypes>;
