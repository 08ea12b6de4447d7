#include "node/rename/kivn_end_point_rename.h"

#include "driver/rename/kivd_rename_loader.h"
#include "node/rename/kivn_rename_event_listeners.h"

template struct ::_kiv::node::KivnEndPointOperationTraits<::_kiv::node::KivnRenamePointTypes>;
