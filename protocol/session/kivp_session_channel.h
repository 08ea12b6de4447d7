#pragma once

#include <cstdint>
#include <string>

namespace _kiv::transport {
class KivtTxCtrlEndPoint;
class KivtLocalLoopback;
}  // namespace _kiv::transport

namespace _kiv::proto {

class KivpSessionHandler;
class KivpSessionChannelHandler;

// Bytes a session's connections carried.
class KivpTransportStatistics {
public:
    unsigned long long getTx() const { return tx_; }
    unsigned long long getRx() const { return rx_; }
    void add(unsigned long long tx, unsigned long long rx) { tx_ += tx; rx_ += rx; }

private:
    unsigned long long tx_ = 0;
    unsigned long long rx_ = 0;
};

// Connections of one transport kind that a session has established.
class KivpProtocolChannelsEstablishedInfo {
public:
    void setPrimary(bool primary) { primary_ = primary; }
    bool isPrimary() const { return primary_; }
    void incrementConnection() { connections_++; }
    int getConnections() const { return connections_; }
    std::string& getProtoDescription() { return description_; }

private:
    bool primary_ = false;
    int connections_ = 0;
    std::string description_;
};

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
    virtual void queryTransportEndPointDescription(std::string& first, std::string& second, std::string& third) const;
    virtual void setupMaxBufferSizeLimit(unsigned int size, bool flag);
    virtual void queryMaxBufferSizeLimitParameters(bool& encrypted, bool& compressed, unsigned int& limit) const;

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
