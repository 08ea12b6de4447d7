#include "operations/pwd/session/kivd_pwd_message_queues.h"

#include "operations/pwd/kivd_pwd_initiator.h"
#include "operations/pwd/kivd_pwd_types.h"

namespace _kiv::driver::pwd::session::mq {

void KivdPrintWorkingDirectoryTextBlockMessageQueue::_setEntry(::_kiv::proto::msg::KivpMultipleTextBlockMessage& bundle,
                                                              const ::_kiv::driver::pwd::KivdPrintWorkingDirectoryText&) {
    bundle.setTextBlockSequence(0);
}

}  // namespace _kiv::driver::pwd::session::mq
