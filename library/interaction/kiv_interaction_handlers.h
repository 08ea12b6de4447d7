#pragma once

#include <time.h>

#include <cstdint>
#include <string>

// The questions an operation puts to whoever drives it. A program implements the handlers it
// wants to answer and hands them to a command; the library's adapters ask them on the engine
// thread that raises the question, which waits for the answer.
namespace kiv::interaction {

class KivTransferInteractionHandler {
public:
    KivTransferInteractionHandler() = default;
    virtual ~KivTransferInteractionHandler() = default;
};

// The overwrite and file-filter questions of one side of a transfer.
class KivTransferInitiatorInteractionHandler : public KivTransferInteractionHandler {
public:
    ~KivTransferInitiatorInteractionHandler() override = default;

    virtual bool isOverwriteConfirmationSupported() = 0;
    // True allows the overwrite; setting *toAll (false on entry) asks for the same answer for
    // every further file.
    virtual bool confirmOverwrite(const std::string& path, const std::string& sourcePath, int64_t sourceSize,
                                  const tm* sourceModified, const std::string& destinationPath,
                                  int64_t destinationSize, const tm* destinationModified, bool* toAll) = 0;
    virtual bool isFileFilterSupported() = 0;
    // The information words are the engine's packed source and destination kinds, unchanged.
    virtual bool filterFile(uint32_t sourceInfo, uint32_t sourceIndex, const std::string& sourcePath,
                            int64_t sourceSize, const tm* sourceModified, uint32_t destinationInfo,
                            const std::string& destinationPath, int64_t destinationSize,
                            const tm* destinationModified) = 0;
};

class KivTransferResponderInteractionHandler : public KivTransferInteractionHandler {
public:
    ~KivTransferResponderInteractionHandler() override = default;

    virtual bool isOverwriteConfirmationSupported() = 0;
    virtual bool confirmOverwrite(const std::string& path, const std::string& sourcePath, int64_t sourceSize,
                                  const tm* sourceModified, const std::string& destinationPath,
                                  int64_t destinationSize, const tm* destinationModified, bool* toAll) = 0;
    virtual bool isFileFilterSupported() = 0;
    virtual bool filterFile(uint32_t sourceInfo, uint32_t sourceIndex, const std::string& sourcePath,
                            int64_t sourceSize, const tm* sourceModified, uint32_t destinationInfo,
                            const std::string& destinationPath, int64_t destinationSize,
                            const tm* destinationModified) = 0;
};

// The session's questions while it connects. The note is passed empty and not read afterwards.
class KivSecurityInteractionHandler {
public:
    KivSecurityInteractionHandler() = default;
    virtual ~KivSecurityInteractionHandler() = default;

    virtual std::string inputUsername(const std::string& hostname, std::string& note) = 0;
    // The pass phrase of a key file or a password, as the prompt says.
    virtual std::string inputPassphrase(const std::string& hostname, const std::string& username,
                                        const std::string& promptMessage, const std::string& prePromptMessage,
                                        std::string& note) = 0;
    // True trusts the server key: a host without a key yet (newUnknownHostKey) or known with
    // another key (hitAlternativeKnownHostKey).
    virtual bool confirmKnownHostsKey(const std::string& hostname, const std::string& fingerPrintAlgorithm,
                                      const std::string& fingerPrint, bool newUnknownHostKey,
                                      bool hitAlternativeKnownHostKey, std::string& note) = 0;
};

// Whether an existing destination may be replaced.
class KivLinkInteractionHandler {
public:
    KivLinkInteractionHandler() = default;
    virtual ~KivLinkInteractionHandler() = default;

    virtual bool confirmLink(const std::string& sourcePath, const std::string& destinationPath,
                             bool destinationAsDirectory) = 0;
};

class KivRenameInteractionHandler {
public:
    KivRenameInteractionHandler() = default;
    virtual ~KivRenameInteractionHandler() = default;

    virtual bool confirmRename(const std::string& sourcePath, const std::string& destinationPath,
                               bool destinationAsDirectory) = 0;
};

class KivRemoveInteractionHandler {
public:
    KivRemoveInteractionHandler() = default;
    virtual ~KivRemoveInteractionHandler() = default;

    // Whether the entry may be removed.
    virtual bool confirmRemove(const std::string& path, bool isDirectory) = 0;
};

}  // namespace kiv::interaction
