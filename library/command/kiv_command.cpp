/*
 * Builds command objects around an operation's provider and passes the calls made on them to that
 * provider. A createInstance obtains the provider, either from KivTransferSpiImpl or from the
 * class's factory slot, wraps it in a command, registers the command with KivLibraryManager and
 * hands it to the caller. Ownership moves in one direction: a unique_ptr holds the provider until
 * the command exists, then the command's KivCommand base owns it. Derived classes keep their own
 * typed pointer to the same object and never delete it. Destruction runs the other way: the
 * derived destructors unregister the command first, then the base deletes the provider.
 */
#include "library/command/kiv_command.h"

#include <memory>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "library/command/kiv_operation_command_properties.h"
#include "library/command/kiv_transfer_command_properties.h"
#include "library/kiv_library_variant.h"
#include "library/mod/kiv_library_manager.h"
#include "library/spi/kiv_transfer_spi_impl.h"

namespace kiv::command {

namespace {

// Shared by the base's _checkProvider and each class's _check. The class name and line come from
// the caller, so the exception names the class whose check failed. The line is that of the check
// itself, not of the forwarding method that called it.
template <class Spi>
Spi* checked(Spi* provider, const char* clazz, int line) {
    if (provider == nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(clazz, line);
    }
    return provider;
}

}  // namespace

KivCommand::~KivCommand() {
    // Runs last, after the derived destructors have unregistered the command and cleared their
    // borrowed pointers. This is the only delete of the provider, so a derived class that also
    // deleted its pointer would free the same object twice.
    delete provider_;
    provider_ = nullptr;
}

::kiv::_spi::KivOperationSpi* KivCommand::_checkProvider() const { return checked(provider_, CLAZZ, __LINE__); }

// Takes over a command that already owns its provider. If s_register throws, the unique_ptr
// deletes the command, and its destructor then calls s_unregister for a command whose registration
// did not complete.
template <class Command>
Command* KivCommand::_registered(Command* command) {
    std::unique_ptr<Command> owned(command);
    ::kiv::_mod::KivLibraryManager::s_register(owned.get());
    // From here the caller is the owner, and deleting the command is what unregisters it.
    return owned.release();
}

// These calls use the base's own provider_, typed as KivOperationSpi, so they work alike for a
// transfer and for a single operation. A missing provider is reported under KivCommand's name even
// when the object is a derived command.
void KivCommand::execute() { _checkProvider()->execute(); }
void KivCommand::start() { _checkProvider()->start(); }
void KivCommand::shutdown() { _checkProvider()->shutdown(); }
bool KivCommand::isWorking() { return _checkProvider()->isWorking(); }
bool KivCommand::isFinished() { return _checkProvider()->isFinished(); }
uint8_t KivCommand::getExitCode() { return _checkProvider()->getExitCode(); }
uint16_t KivCommand::getReason() { return _checkProvider()->getReason(); }

// The caller gives only a reason; the options are default-constructed here and live only until
// this call returns. The same holds for abort below.
void KivCommand::onAbort(uint16_t reason) {
    ::kiv::_spi::KivAbortOptionsSpi options;
    _checkProvider()->onAbort(reason, options);
}

void KivCommand::abort(uint16_t reason) {
    ::kiv::_spi::KivAbortOptionsSpi options;
    _checkProvider()->abort(reason, options);
}

void KivCommand::setSecurityInteractionHandler(::kiv::interaction::KivSecurityInteractionHandler* handler) {
    _checkProvider()->setSecurityInteractionHandler(handler);
}
void KivCommand::setAuthenticationEventListener(::kiv::evt::session::KivAuthenticationEventListener* listener) {
    _checkProvider()->setAuthenticationEventListener(listener);
}
void KivCommand::setConnectionEventListener(::kiv::evt::session::KivConnectionEventListener* listener) {
    _checkProvider()->setConnectionEventListener(listener);
}
void KivCommand::setSessionEventListener(::kiv::evt::session::KivSessionEventListener* listener) {
    _checkProvider()->setSessionEventListener(listener);
}
void KivCommand::setOperationEventListener(::kiv::evt::session::KivOperationEventListener* listener) {
    _checkProvider()->setOperationEventListener(listener);
}
void KivCommand::setTcpStatisticsListener(::kiv::stat::KivTcpStatisticsListener* listener) {
    _checkProvider()->setTcpStatisticsListener(listener);
}
void KivCommand::setQwtpStatisticsListener(::kiv::stat::KivQwtpStatisticsListener* listener) {
    _checkProvider()->setQwtpStatisticsListener(listener);
}
void KivCommand::setApplicationStatisticsListener(::kiv::stat::KivApplicationStatisticsListener* listener) {
    _checkProvider()->setApplicationStatisticsListener(listener);
}

// Picks the variant from which hosts are local. The provider is made first because its creation
// also checks the properties, and the choice below relies on that.
KivTransferCommand* KivTransferCommand::createInstance(const KivTransferCommandProperties& properties,
                                                       ::kiv::KivRecordContext* context) {
    // A single-operation program's library makes only its own operation's command.
    if (::kiv::KivLibraryVariant::isSingleOperation()) {
        // Raised before a provider is created, so there is nothing to release on this path.
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw ::luzo::_rt::LuzoRuntimeException(CLAZZ, __LINE__);
    }
    // Holds the provider while the command is being allocated; any exception before the release
    // below deletes it here.
    std::unique_ptr<::kiv::_spi::KivTransferSpi> provider(
        ::kiv::_spi::KivTransferSpiImpl::createInstance(properties, context));
    // Source local and destination remote gives (true, false) and the Initiator; (false, true)
    // gives the Responder; (true, true) falls to the last branch, the LocalLoopback.
    const bool sourceLocal = KivTransferCommandProperties::isLocal(properties.getSourceHost());
    const bool destinationLocal = KivTransferCommandProperties::isLocal(properties.getDestinationHost());

    KivTransferCommand* command = nullptr;
    // Two remote sides never come here: the provider refused them.
    if (sourceLocal && !destinationLocal) {
        // The command gets provider.get(), not release(): if new fails, the unique_ptr still owns
        // the provider and frees it. The constructors only store pointers, so the allocation is
        // what can fail here, and its bad_alloc leaves as a LuzoStdException under the variant's
        // own name.
        try {
            command = new KivTransferCommandInitiator(provider.get());
        } catch (const std::bad_alloc& e) {
            throw ::luzo::_rt::LuzoStdException(KivTransferCommandInitiator::CLAZZ, __LINE__, e);
        }
    } else if (!sourceLocal && destinationLocal) {
        try {
            command = new KivTransferCommandResponder(provider.get());
        } catch (const std::bad_alloc& e) {
            throw ::luzo::_rt::LuzoStdException(KivTransferCommandResponder::CLAZZ, __LINE__, e);
        }
    } else {
        try {
            command = new KivTransferCommandLocalLoopback(provider.get());
        } catch (const std::bad_alloc& e) {
            throw ::luzo::_rt::LuzoStdException(KivTransferCommandLocalLoopback::CLAZZ, __LINE__, e);
        }
    }
    // The command's base now owns the provider, so the unique_ptr must let go before _registered
    // runs. If it still held the provider when registration failed, the provider would be deleted
    // once with the command and again by the unique_ptr.
    provider.release();
    return _registered(command);
}

// Runs after the variant's destructor and before ~KivCommand, so the command leaves the library's
// register while its provider still exists.
KivTransferCommand::~KivTransferCommand() {
    ::kiv::_mod::KivLibraryManager::s_unregister(this);
    // Only cleared, since the base deletes the provider next.
    transferProvider_ = nullptr;
}

::kiv::_spi::KivTransferSpi* KivTransferCommandInitiator::_check() const { return checked(provider_, CLAZZ, __LINE__); }
// The _check above reads this class's own provider_ and CLAZZ, which hide the base's members of
// the same names. The typed pointer is what gives access to the transfer's calls, which
// KivCommand's pointer does not offer.
void KivTransferCommandInitiator::addSource(const std::string& path) { _check()->addSource(path); }
void KivTransferCommandInitiator::finishAddingSources() { _check()->finishAddingSources(); }
void KivTransferCommandInitiator::setEventListener(::kiv::evt::transfer::KivTransferInitiatorEventListener* listener) {
    // The provider has separate setters for the two roles. A one-sided command offers the plain
    // name and maps it to its own role, here the initiator's.
    _check()->setInitiatorEventListener(listener);
}
void KivTransferCommandInitiator::setOutputListener(::kiv::output::KivTransferInitiatorOutputListener* listener) {
    _check()->setInitiatorOutputListener(listener);
}
void KivTransferCommandInitiator::setInitiatorInteractionHandler(
    ::kiv::interaction::KivTransferInitiatorInteractionHandler* handler) {
    _check()->setInitiatorInteractionHandler(handler);
}

::kiv::_spi::KivTransferSpi* KivTransferCommandResponder::_check() const { return checked(provider_, CLAZZ, __LINE__); }
void KivTransferCommandResponder::setEventListener(::kiv::evt::transfer::KivTransferResponderEventListener* listener) {
    // The same public name as on the initiator's command, but it reaches the responder's slot.
    _check()->setResponderEventListener(listener);
}
void KivTransferCommandResponder::setOutputListener(::kiv::output::KivTransferResponderOutputListener* listener) {
    _check()->setResponderOutputListener(listener);
}
void KivTransferCommandResponder::setResponderInteractionHandler(
    ::kiv::interaction::KivTransferResponderInteractionHandler* handler) {
    _check()->setResponderInteractionHandler(handler);
}

::kiv::_spi::KivTransferSpi* KivTransferCommandLocalLoopback::_check() const {
    return checked(provider_, CLAZZ, __LINE__);
}
// With both halves in one process, one provider serves both roles, so the listener and handler
// setters below name the role they are for.
void KivTransferCommandLocalLoopback::addSource(const std::string& path) { _check()->addSource(path); }
void KivTransferCommandLocalLoopback::finishAddingSources() { _check()->finishAddingSources(); }
void KivTransferCommandLocalLoopback::setInitiatorEventListener(
    ::kiv::evt::transfer::KivTransferInitiatorEventListener* listener) {
    _check()->setInitiatorEventListener(listener);
}
void KivTransferCommandLocalLoopback::setResponderEventListener(
    ::kiv::evt::transfer::KivTransferResponderEventListener* listener) {
    _check()->setResponderEventListener(listener);
}
void KivTransferCommandLocalLoopback::setInitiatorInteractionHandler(
    ::kiv::interaction::KivTransferInitiatorInteractionHandler* handler) {
    _check()->setInitiatorInteractionHandler(handler);
}
void KivTransferCommandLocalLoopback::setResponderInteractionHandler(
    ::kiv::interaction::KivTransferResponderInteractionHandler* handler) {
    _check()->setResponderInteractionHandler(handler);
}

// Defines what KIV_OPERATION_COMMAND_HEAD declares, so the two must change together.
// setProviderFactory reports whether a factory was and will be set before storing it: filling an
// empty slot passes (false, true), clearing it (true, false). createInstance copies the slot under
// the lock and calls the factory after unlocking, so a slow factory does not block the slot, nor
// does one that sets it again deadlock. The static_cast goes back to the type the factory
// returned. Release, registration and destruction keep the order used for transfers.
#define KIV_OPERATION_COMMAND_BODY(Clazz, Properties, EventListener, OutputListener)                        \
    std::mutex Clazz::FACTORY_MUTEX_;                                                                     \
    Clazz::ProviderFactory Clazz::FACTORY_ = nullptr;                                                     \
    void Clazz::setProviderFactory(ProviderFactory factory) {                                             \
        std::lock_guard<std::mutex> lock(FACTORY_MUTEX_);                                                 \
        ::kiv::KivLibraryVariant::_onProviderFactoryChanged(FACTORY_ != nullptr, factory != nullptr);      \
        FACTORY_ = factory;                                                                               \
    }                                                                                                     \
    Clazz* Clazz::createInstance(const Properties& properties, ::kiv::KivRecordContext* context) {        \
        ProviderFactory factory = nullptr;                                                                \
        {                                                                                                 \
            std::lock_guard<std::mutex> lock(FACTORY_MUTEX_);                                             \
            factory = FACTORY_;                                                                           \
        }                                                                                                 \
        if (factory == nullptr) {                                                                         \
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");                                    \
            throw ::luzo::_rt::LuzoRuntimeException(CLAZZ, __LINE__);                                     \
        }                                                                                                 \
        std::unique_ptr<::kiv::_spi::KivOperationSpi> provider(factory(properties, context));             \
        if (!provider) {                                                                                  \
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");                                    \
            throw ::luzo::_rt::LuzoRuntimeException(CLAZZ, __LINE__);                                     \
        }                                                                                                 \
        Clazz* command = nullptr;                                                                         \
        try {                                                                                             \
            command = new Clazz(static_cast<decltype(provider_)>(provider.get()));                        \
        } catch (const std::bad_alloc& e) {                                                               \
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);                                      \
        }                                                                                                 \
        provider.release();                                                                               \
        return _registered(command);                                                                      \
    }                                                                                                     \
    Clazz::~Clazz() {                                                                                     \
        ::kiv::_mod::KivLibraryManager::s_unregister(this);                                               \
        provider_ = nullptr;                                                                              \
    }                                                                                                     \
    decltype(Clazz::provider_) Clazz::_check() const { return checked(provider_, CLAZZ, __LINE__); }      \
    void Clazz::setEventListener(EventListener* listener) { _check()->setEventListener(listener); }       \
    void Clazz::setOutputListener(OutputListener* listener) { _check()->setOutputListener(listener); }

// Each use gives its class a separate mutex and slot, so setting one factory leaves the other
// classes without one. Both statics are constant-initialized, so a factory stored during another
// file's static initialization is not overwritten later. Every __LINE__ within one use yields the
// same number, so an empty slot and a factory that returned null log the same text and line.
KIV_OPERATION_COMMAND_BODY(KivLinkCommand, KivLinkCommandProperties, ::kiv::evt::link::KivLinkEventListener,
                           ::kiv::output::KivLinkOutputListener)
KIV_OPERATION_COMMAND_BODY(KivRenameCommand, KivRenameCommandProperties, ::kiv::evt::rename::KivRenameEventListener,
                           ::kiv::output::KivRenameOutputListener)
KIV_OPERATION_COMMAND_BODY(KivRemoveCommand, KivRemoveCommandProperties, ::kiv::evt::remove::KivRemoveEventListener,
                           ::kiv::output::KivRemoveOutputListener)
KIV_OPERATION_COMMAND_BODY(KivMakeDirectoryCommand, KivMakeDirectoryCommandProperties,
                           ::kiv::evt::mkd::KivMakeDirectoryEventListener, ::kiv::output::KivMakeDirectoryOutputListener)
KIV_OPERATION_COMMAND_BODY(KivListRawCommand, KivListRawCommandProperties, ::kiv::evt::listraw::KivListRawEventListener,
                           ::kiv::output::KivListRawOutputListener)
KIV_OPERATION_COMMAND_BODY(KivFindRawCommand, KivFindRawCommandProperties, ::kiv::evt::findraw::KivFindRawEventListener,
                           ::kiv::output::KivFindRawOutputListener)
KIV_OPERATION_COMMAND_BODY(KivChangeAttributeCommand, KivChangeAttributeCommandProperties,
                           ::kiv::evt::chattr::KivChangeAttributeEventListener,
                           ::kiv::output::KivChangeAttributeOutputListener)
KIV_OPERATION_COMMAND_BODY(KivPrintWorkingDirectoryCommand, KivPrintWorkingDirectoryCommandProperties,
                           ::kiv::evt::pwd::KivPrintWorkingDirectoryEventListener,
                           ::kiv::output::KivPrintWorkingDirectoryOutputListener)
KIV_OPERATION_COMMAND_BODY(KivRemoteOperationCommand, KivRemoteOperationCommandProperties,
                           ::kiv::evt::rop::KivRemoteOperationEventListener,
                           ::kiv::output::KivRemoteOperationOutputListener)

#undef KIV_OPERATION_COMMAND_BODY

void KivRemoveCommand::setInteractionHandler(::kiv::interaction::KivRemoveInteractionHandler* handler) {
    // Written by hand because the macro covers only the setters that all these commands share; it
    // still goes through the _check the macro defined for this class.
    _check()->setInteractionHandler(handler);
}

}  // namespace kiv::command
