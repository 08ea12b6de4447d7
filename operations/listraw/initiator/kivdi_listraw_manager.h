#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_sequence_generator.h"
#include "foundation/log/luzo_output_log.h"
#include "operations/listraw/kivd_listraw_types.h"
#include "operations/listraw/session/kivd_listraw_session_adapters.h"
#include "operations/text/kivd_text_forms.h"

namespace _kiv::driver::listraw::initiator {

class KivdiListRawEvent : public ::_kiv::driver::listraw::KivdListRawEvent {};

class KivdiListRawEventListener : public ::_kiv::driver::listraw::KivdListRawEventListener {};

class KivdiListRawEventListenerImpl
    : public ::_kiv::driver::text::KivdTextEventListenerImpl<KivdiListRawEventListener, KivdListRawEvent> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::initiator::KivdiListRawEventListenerImpl";
    KivdiListRawEventListenerImpl() : KivdTextEventListenerImpl(CLAZZ) {}
};

// Text-block numbers 1 to 0xFFFF, then 1 again.
class KivdiListRawSequenceGenerator : public ::_kiv::driver::KivdSequenceGenerator {
public:
    KivdiListRawSequenceGenerator() : KivdSequenceGenerator(0xFFFF, 0) {}
    ~KivdiListRawSequenceGenerator() override = default;
};

// The serving side's settings: the request's and, besides, whether it carried every path.
class KivdiListRawProperties : public ::_kiv::driver::listraw::KivdListRawProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::initiator::KivdiListRawProperties";
    // LuzoNullPointerException without a session manager.
    void setup(session::KivdListRawSessionManager* sessionManager, const ::_kiv::node::KivnProperties& nodeProperties,
               ::_kiv::driver::KivdStringConverter* converter);
    virtual bool isPathSupplyFinished() const { return pathSupplyFinished_; }

private:
    bool pathSupplyFinished_ = false;
};

class KivdiListRawOutputListener {
public:
    virtual ~KivdiListRawOutputListener() = default;
    virtual void onFileDetermined(uint32_t index, const std::string& status, uint16_t reason,
                                  const std::string& path) = 0;
    virtual void onParametersDetermined(const KivdiListRawProperties& properties) = 0;
    virtual void onFilePerforming(uint32_t index, const std::string& status, uint16_t reason,
                                  const std::string& path) = 0;
};

// The serving side's log lines: the paths and options in the callback-script parameter log,
// one dated line per admitted path in the process's file-operation log. Texts of the client show
// their control characters as "?".
class KivdiListRawOutputListenerImpl : public KivdiListRawOutputListener {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::initiator::KivdiListRawOutputListenerImpl";

    // LuzoIllegalArgumentException for an output log given in a process with a file-operation log.
    void setup(uint32_t numberOfPaths, LUZOLogHandler* outputLog, LUZOLogHandler* parameterLog,
               LUZOLogHandler* callbackOutputLog, const std::string& foreignEndPoint, const std::string& loginUser);
    // For a test: the file-operation log in place of the process's.
    void _setFileOperationLogHandler(LUZOLogHandler* handler) { fileOperationLog_ = handler; }

    void onFileDetermined(uint32_t index, const std::string& status, uint16_t reason,
                          const std::string& path) override;
    void onParametersDetermined(const KivdiListRawProperties& properties) override;
    void onFilePerforming(uint32_t index, const std::string& status, uint16_t reason,
                          const std::string& path) override;

private:
    uint32_t numberOfPaths_ = 0;
    LUZOLogHandler* outputLog_ = nullptr;
    LUZOLogHandler* parameterLog_ = nullptr;
    LUZOLogHandler* callbackOutputLog_ = nullptr;
    LUZOLogHandler* fileOperationLog_ = nullptr;
    std::string foreignEndPoint_;
    std::string loginUser_;
};

struct KivdiListRawManagerTraits {
    using Base = ::_kiv::driver::listraw::KivdListRawManager;
    using Adapter = session::KivdListRawInitiatorSessionAdapter;
    using Properties = KivdiListRawProperties;
    using Event = KivdiListRawEvent;
    using EventListener = KivdListRawEventListener;
};

// The coordinator of the serving half: listeners, text-block numbers, the request's settings
// and paths, module finishing and the end of the operation.
class KivdiListRawManager : public ::_kiv::driver::text::KivdTextManager<KivdiListRawManagerTraits> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::initiator::KivdiListRawManager";

    KivdiListRawManager() : KivdTextManager(CLAZZ, "initiator", &defaultEventListener_) {}
    ~KivdiListRawManager() override = default;

    void setup(session::KivdListRawSessionManager* sessionManager, const ::_kiv::node::KivnProperties& nodeProperties,
               ::_kiv::driver::KivdStringConverter* converter);
    void setSessionInitiator(session::KivdListRawInitiatorSessionAdapter* adapter) { _bindAdapter(adapter); }
    void setCommandInvokerState(::_kiv::driver::KivdModuleState* state) { _setModuleState(state); }
    KivdiListRawOutputListenerImpl& getDefaultOutputListener() { return defaultOutputListener_; }

    uint32_t nextSequence() { return sequences_.next(); }
    uint32_t getMaximumNumberOfFileRequestsOnce() const { return properties_.getMaximumNumberOfFilesOnce(); }
    bool isQueryCommand() const { return properties_.isQueryType(); }
    const std::string& getOptions() const { return properties_.getOptions(); }
    void resetPathIterator() { properties_.resetPathIterator(); }
    bool hasNextPath() const { return properties_.hasNextPath(); }
    const std::string& nextPath() { return properties_.nextPath(); }
    void onFileDetermined(uint32_t index, const std::string& path) {
        defaultOutputListener_.onFileDetermined(index, "", 0, path);
    }
    void onFilePerforming(uint32_t index, const std::string& path) {
        defaultOutputListener_.onFilePerforming(index, "", 0, path);
    }

private:
    KivdiListRawEventListenerImpl defaultEventListener_;
    KivdiListRawOutputListenerImpl defaultOutputListener_;
    KivdiListRawSequenceGenerator sequences_;
};

}  // namespace _kiv::driver::listraw::initiator
