/*
 * Holds the one explicit instantiation that the header's extern template declaration refers to.
 */
#include "operations/rename/point/kivn_end_point_rename.h"

#include "operations/rename/kivd_rename_loader.h"
#include "operations/rename/point/kivn_rename_event_listeners.h"

template struct ::_kiv::node::KivnEndPointOperationTraits<::_kiv::node::KivnRenamePointTypes>;
