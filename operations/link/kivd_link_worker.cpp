#include "operations/link/kivd_link_worker.h"

namespace _kiv::driver::link {

KivdLinkWorker::~KivdLinkWorker() = default;

}  // namespace _kiv::driver::link
