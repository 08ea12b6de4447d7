/*
 * Writes the DEBUG lines for the two file events of a rename: before it through the shared _line
 * helper, after it with the sequence, the path and whether the file was renamed.
 */
#include "operations/rename/initiator/kivdi_rename_events.h"

#include "driver/kivd_utility.h"
#include "foundation/log/luzo_log.h"

namespace _kiv::driver::rename::initiator {

void KivdiRenameEventListenerImpl::fileOnRenaming(KivdiRenameFileEvent& e) { _line("file_on_renaming %u, %s ...", e); }
void KivdiRenameEventListenerImpl::fileOnRenamed(KivdiRenameFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_renamed %u, renamed=%d, %s ...", e.getSequence(),
                  e.isRenamed() ? 1 : 0, ::_kiv::driver::KivdUtility::printable(e.getPath()).c_str());
}

}  // namespace _kiv::driver::rename::initiator
