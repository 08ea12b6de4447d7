#pragma once

#include <cstdint>

namespace _kiv::transport {
class KivtTxCtrlEndPoint;
class KivtLocalLoopback;
}  // namespace _kiv::transport

namespace _kiv::proto {

class KivpSessionHandler;
class KivpSessionChannelHandler;

// One transport connection of a session: the primary channel or a secondary channel of a bonded
// session. (The channel's identity and state as its handler reads them so far; the stages, the
// transport settings and the life cycle join here in place.)
class KivpSessionChannel {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionChannel";

    KivpSessionChannel(KivpSessionHandler* handler, KivpSessionChannelHandler* channelHandler, unsigned short index,
                       bool server, bool canSendHeader, bool canSendContent);
    KivpSessionChannel(const KivpSessionChannel&) = delete;
    KivpSessionChannel& operator=(const KivpSessionChannel&) = delete;
    virtual ~KivpSessionChannel();

    virtual unsigned short getIndex() const;
    virtual bool isPrimary() const = 0;
    virtual bool isSecondary() const = 0;
    virtual bool isLocalLoopback() const = 0;
    virtual bool isServer() const;
    virtual bool isSetup() const;
    virtual bool isFinished() const;
    virtual bool isConnected() const;
    virtual ::_kiv::transport::KivtTxCtrlEndPoint* getTxcTep() const;
    virtual ::_kiv::transport::KivtLocalLoopback* getLocalLoopback() const = 0;
    virtual bool isSocket() const;
    virtual int getSocket() const;
    virtual bool isQwtp() const;
    virtual int getQwtpSocket() const;
    virtual bool isWebSocket() const;
    virtual int getWebSocket() const;
    // Each output gets the content throughput of its stage; an output whose stage is missing is left.
    virtual void queryPresentationStatistics(float& sender, float& encrypter, float& compressor) const;

    bool canSendHeader() const;
    bool canSendContent() const;
    bool worksWithEncryption() const;
    bool worksWithCompression() const;

protected:
    unsigned short index_ = 0;
    bool server_ = false;
    bool setup_ = false;
    bool finished_ = false;
    bool canSendHeader_ = false;
    bool canSendContent_ = false;
    ::_kiv::transport::KivtTxCtrlEndPoint* txcTep_ = nullptr;
    KivpSessionHandler* handler_ = nullptr;
    KivpSessionChannelHandler* channelHandler_ = nullptr;
};

}  // namespace _kiv::proto
