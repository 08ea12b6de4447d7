#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "library/evt/kiv_event.h"
#include "library/evt/kiv_operation_events.h"
#include "library/evt/kiv_session_events.h"
#include "library/evt/kiv_transfer_events.h"

namespace {

using namespace ::kiv::evt;

template <class... Records>
constexpr bool allEvents = (std::is_base_of_v<KivEvent, Records> && ...);

static_assert(allEvents<session::KivConnectionEvent, session::KivAuthenticationEvent, session::KivSessionEvent,
                        session::KivOperationEvent, transfer::KivTransferEvent, transfer::KivTransferInitiatorFileEvent,
                        transfer::KivTransferResponderFileEvent, transfer::KivTransferInitiatorFileSyncEvent,
                        transfer::KivTransferResponderFileSyncEvent, link::KivLinkEvent, link::KivLinkFileEvent,
                        rename::KivRenameEvent, rename::KivRenameFileEvent, remove::KivRemoveEvent,
                        remove::KivRemoveFileEvent, mkd::KivMakeDirectoryEvent, list::KivListEvent,
                        listraw::KivListRawEvent, findraw::KivFindRawEvent, pwd::KivPrintWorkingDirectoryEvent,
                        cwd::KivChangeWorkingDirectoryEvent, chattr::KivChangeAttributeEvent,
                        rop::KivRemoteOperationEvent>);
static_assert(!std::is_base_of_v<KivEvent, mkd::KivMakeDirectoryDirectoryEvent>);
static_assert(std::has_virtual_destructor_v<mkd::KivMakeDirectoryDirectoryEvent>);
// An initiator or responder listener is a transfer listener first.
static_assert(std::is_base_of_v<transfer::KivTransferEventListener, transfer::KivTransferInitiatorEventListener>);
static_assert(std::is_base_of_v<transfer::KivTransferEventListener, transfer::KivTransferResponderEventListener>);
static_assert(std::is_base_of_v<KivEventListener, link::KivLinkEventListener> &&
              std::is_base_of_v<KivEventListener, mkd::KivMakeDirectoryEventListener> &&
              std::is_base_of_v<KivEventListener, rop::KivRemoteOperationEventListener>);
// One owner of a pass phrase buffer.
static_assert(!std::is_copy_constructible_v<session::KivAuthenticationEvent>);

TEST(KivEventRecordsTest, DefaultRecordsReadZeroFalseAndEmpty) {
    session::KivConnectionEvent connection;
    EXPECT_EQ(connection.getHostname(), "");
    EXPECT_EQ(connection.getPortNumber(), 0);
    EXPECT_EQ(connection.getErrno(), 0);
    EXPECT_EQ(connection.getWssCipherName(), "");
    EXPECT_EQ(connection.getWssCipherDescription(), "");

    session::KivAuthenticationEvent authentication;
    EXPECT_EQ(authentication.getHostname(), "");
    EXPECT_EQ(authentication.getUsername(), "");
    EXPECT_EQ(authentication.getPassphrase(), nullptr);
    EXPECT_EQ(authentication.getReason(), 0);

    session::KivSessionEvent sessionEvent;
    EXPECT_EQ(sessionEvent.getReason(), 0);
    EXPECT_EQ(sessionEvent.getServerKeyAlgorithm() + sessionEvent.getServerKeyFingerPrint() +
                  sessionEvent.getEncryptionCipher(),
              "");

    session::KivOperationEvent operation;
    EXPECT_EQ(operation.getSequence(), 0);
    EXPECT_EQ(operation.getType(), 0);
    EXPECT_EQ(operation.getPayloadLength(), 0);
    EXPECT_EQ(operation.getTextLength(), 0u);
    EXPECT_EQ(operation.getReason(), 0);

    transfer::KivTransferInitiatorFileEvent initiator;
    EXPECT_EQ(initiator.getSourceIndex() + initiator.getSequence(), 0u);
    EXPECT_EQ(initiator.getOperationType() + initiator.getFileReferentType(), 0);
    EXPECT_FALSE(initiator.getPerformAsLink());
    EXPECT_EQ(initiator.getPath() + initiator.getSourcePath() + initiator.getDestinationPath(), "");
    EXPECT_EQ(initiator.getReason(), 0);
    EXPECT_EQ(initiator.getSize() + initiator.getSizeReadOrWritten() + initiator.getResumePosition(), 0);

    transfer::KivTransferResponderFileEvent responder;
    EXPECT_EQ(responder.getSizeWritten(), 0);
    EXPECT_FALSE(responder.getPerformAsLink());
    EXPECT_EQ(responder.getPath(), "");

    transfer::KivTransferResponderFileSyncEvent sync;
    EXPECT_FALSE(sync.isDeleted());
    EXPECT_EQ(sync.getSequence(), 0u);
    EXPECT_EQ(sync.getPath(), "");

    link::KivLinkFileEvent linkFile;
    EXPECT_FALSE(linkFile.isCreated());
    EXPECT_EQ(linkFile.getTargetIndex(), 0u);
    rename::KivRenameFileEvent renameFile;
    EXPECT_FALSE(renameFile.isRenamed());
    remove::KivRemoveFileEvent removeFile;
    EXPECT_FALSE(removeFile.isDeleted() || removeFile.isParentDeleted());
    mkd::KivMakeDirectoryDirectoryEvent directory;
    EXPECT_FALSE(directory.isCreated() || directory.isParentCreated());
    EXPECT_EQ(directory.getDirectoryIndex() + directory.getSequence(), 0u);
    list::KivListEvent listEvent;
    EXPECT_EQ(listEvent.getReason(), 0);
    EXPECT_EQ(rop::KivRemoteOperationEvent().getReason(), 0);
}

}  // namespace
