#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "operations/link/kivd_link_worker.h"

namespace _kiv::_rt {
class KivFile;
}  // namespace _kiv::_rt

namespace _kiv::driver::listraw::session {
class KivdListRawInitiatorSessionAdapter;
}  // namespace _kiv::driver::listraw::session

namespace _kiv::driver::listraw::initiator {

class KivdiListRawManager;

// Module 1 of the serving side: checks each requested path for list access in the document
// areas, answers every refused one with a text, and ends the listing with its exit code. It runs
// no listing program.
class KivdiListRawCommandInvoker : public ::_kiv::driver::link::KivdLinkWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::initiator::KivdiListRawCommandInvoker";
    static constexpr uint8_t MODULE_ = 1;
    static constexpr uint16_t EXIT_REFUSED_ = 2;

    KivdiListRawCommandInvoker()
        : KivdLinkWorker(MODULE_, CLAZZ, "_kiv::driver::listraw::initiator::KivdiListRawCommandInvoker_thread") {}
    ~KivdiListRawCommandInvoker() override;

    void setSessionInitiator(session::KivdListRawInitiatorSessionAdapter* adapter);
    void setManager(KivdiListRawManager* manager);
    // The request's paths; LuzoIllegalStateException without manager or adapter.
    void setup();

    // A trailing path; after the paths were closed a KivdException.
    void notifyPath(const std::string& path);
    void notifyPathFinished();

    std::vector<std::string> getAdmittedPaths() const;
    std::vector<std::string> getRefusedPaths() const;

protected:
    uint8_t _step() override;
    uint8_t _onAborted() override;
    void _logSecurityFailure(const ::luzo::_rt::LuzoSecurityException& exception) override;

private:
    void _addPath(const std::string& path);
    void _setupInvocation();
    void _supplyText(const std::string& text, bool lineBreak);
    void _sendExitCode(uint16_t exitCode);
    uint8_t _finish();

    mutable std::mutex mutex_;
    std::vector<std::string> admitted_;
    std::vector<std::string> refused_;
    // Admitted paths that do not exist or cannot be looked at, each with the line that names it.
    std::vector<std::string> missing_;
    std::atomic<bool> pathSupplyFinished_ {false};
    bool pathGiven_ = false;
    bool refusalsWritten_ = false;
    bool setUp_ = false;
    bool started_ = false;
    session::KivdListRawInitiatorSessionAdapter* adapter_ = nullptr;
    KivdiListRawManager* manager_ = nullptr;
};

}  // namespace _kiv::driver::listraw::initiator
