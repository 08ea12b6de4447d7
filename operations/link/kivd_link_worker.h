#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_worker.h"
#include "operations/link/kivd_link_event.h"

namespace _kiv::driver::link {

// A module thread of either link half: the shared worker with the link module state.
class KivdLinkWorker : public ::_kiv::driver::KivdStateWorker<KivdLinkModuleState> {
public:
    using KivdStateWorker::KivdStateWorker;
    ~KivdLinkWorker() override;
};

template <class T>
void kivdLinkSetOnce(T*& slot, T* value, const char* clazz, int line) {
    ::_kiv::driver::kivdSetOnce(slot, value, clazz, line);
}

}  // namespace _kiv::driver::link
