#pragma once

#include "operations/text/kivd_text_block_message_queue.h"

namespace _kiv::driver::pwd {
class KivdPrintWorkingDirectoryInitiator;
class KivdPrintWorkingDirectoryText;
}  // namespace _kiv::driver::pwd

namespace _kiv::driver::pwd::session::mq {

// The serving side's working-directory text, bundled as the text operations bundle: every entry
// goes out with sequence 0 and no flags (the client does not number or break the text).
class KivdPrintWorkingDirectoryTextBlockMessageQueue
    : public ::_kiv::driver::text::KivdTextBlockMessageQueue<::_kiv::driver::pwd::KivdPrintWorkingDirectoryInitiator,
                                                             ::_kiv::driver::pwd::KivdPrintWorkingDirectoryText> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::pwd::session::mq::KivdPrintWorkingDirectoryTextBlockMessageQueue";

    void setPrintWorkingDirectoryInitiator(::_kiv::driver::pwd::KivdPrintWorkingDirectoryInitiator* initiator) {
        _setDriver(initiator);
    }

protected:
    void _setEntry(::_kiv::proto::msg::KivpMultipleTextBlockMessage& bundle,
                   const ::_kiv::driver::pwd::KivdPrintWorkingDirectoryText& text) override;
    const char* _className() const override { return CLAZZ; }
};

}  // namespace _kiv::driver::pwd::session::mq
