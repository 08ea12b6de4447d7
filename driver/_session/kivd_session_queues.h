#pragma once

#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>

namespace _kiv::proto::msg {
class KivpMessage;
class KivpSignalMessage;
}  // namespace _kiv::proto::msg

namespace _kiv::proto::evt {
class KivpEvent;
}  // namespace _kiv::proto::evt

namespace _kiv::driver::_session::q {

// What a driver has produced for the session until the sender takes it. Not locked itself: its
// owner, the adapter, serialises every call under its queue lock. A full queue refuses an offer
// instead of blocking.
class KivdMessageQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::_session::q::KivdMessageQueue";

    static constexpr uint64_t FULL_COUNT_ = 128;
    static constexpr uint64_t FULL_BYTES_ = 0x3fffff;

    KivdMessageQueue() = default;
    KivdMessageQueue(const KivdMessageQueue&) = delete;
    KivdMessageQueue& operator=(const KivdMessageQueue&) = delete;
    virtual ~KivdMessageQueue();

    virtual void setSignaled();
    virtual void noFurtherOffer() {}
    // Deletes every queued message.
    virtual void abort();
    virtual uint64_t size() const { return count_; }
    virtual bool isEmpty() const { return count_ == 0; }
    // Both many messages and many bytes: neither many small messages nor a few large ones fill it.
    virtual bool isFull() const { return count_ >= FULL_COUNT_ && bytes_ > FULL_BYTES_; }
    // The oldest message, or null; the caller owns it.
    virtual ::_kiv::proto::msg::KivpMessage* poll();

    bool isSignaled() const { return signaled_; }
    uint64_t getByteTotal() const { return bytes_; }

protected:
    // Null is ignored.
    void _push(::_kiv::proto::msg::KivpMessage* message);
    // The offering operations count the message's bytes as they push it.
    void _pushCounted(::_kiv::proto::msg::KivpMessage* message, uint64_t length);

private:
    uint64_t count_ = 0;
    uint64_t bytes_ = 0;
    bool signaled_ = false;
    std::list<::_kiv::proto::msg::KivpMessage*> messages_;
};

// A queue whose subclass bundles several items into one multiple-item message before pushing.
class KivdBundlingSupportedMessageQueue : public KivdMessageQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::_session::q::KivdBundlingSupportedMessageQueue";

    void setSignaled() override;
    void noFurtherOffer() override;
    void abort() override;
    virtual void setMaximumNumberOfMessagesOnce(unsigned int number);
    virtual void setMaximumSizeOfMessagesOnce(unsigned int size);
    virtual bool hasBuffered() const = 0;
    virtual void flushBuffered() { _flushBuffered(); }

protected:
    // Pushes the bundle in progress, if any.
    virtual void _flushBuffered() = 0;
    unsigned int _getMaximumNumberOfMessagesOnce() const { return maximumNumber_; }
    unsigned int _getMaximumSizeOfMessagesOnce() const { return maximumSize_; }

private:
    unsigned int maximumNumber_ = 0;
    unsigned int maximumSize_ = 0;
};

class KivdRequestMessageQueue : public KivdMessageQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::_session::q::KivdRequestMessageQueue";
    static constexpr uint8_t MODULE_FINISHED_ = 0x40;

    // Tells the peer that one module finished; false, queuing nothing, when full.
    virtual bool offerModuleFin(unsigned char module);
};

// Reset and closing signals; locks itself.
class KivdSignalMessageQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::_session::q::KivdSignalMessageQueue";

    KivdSignalMessageQueue() = default;
    KivdSignalMessageQueue(const KivdSignalMessageQueue&) = delete;
    KivdSignalMessageQueue& operator=(const KivdSignalMessageQueue&) = delete;
    virtual ~KivdSignalMessageQueue();

    bool offer(unsigned short reason);
    ::_kiv::proto::msg::KivpSignalMessage* poll();
    uint32_t size();
    // Bounded sleeps: one wait at most that long while full (empty); offers and polls wake nobody.
    void waitForOffer(unsigned int microseconds);
    void waitForPoll(unsigned int microseconds);

protected:
    static ::_kiv::proto::msg::KivpSignalMessage* _createSignalMessage(unsigned short reason);

private:
    uint32_t capacity_ = 1024;
    uint32_t count_ = 0;
    std::mutex mutex_;
    std::condition_variable signal_;
    std::list<::_kiv::proto::msg::KivpSignalMessage*> signals_;
};

// Events toward the session; locks itself.
class KivdEventQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::_session::q::KivdEventQueue";

    KivdEventQueue() = default;
    KivdEventQueue(const KivdEventQueue&) = delete;
    KivdEventQueue& operator=(const KivdEventQueue&) = delete;
    virtual ~KivdEventQueue();

    bool offerBlockSizeSetup(unsigned int minimum, unsigned int maximum, unsigned char type);
    bool offerBlockSizeUsing(unsigned int size, unsigned char type);
    bool offerPause(bool pause);
    ::_kiv::proto::evt::KivpEvent* poll();
    uint32_t size();
    void waitForOffer(unsigned int microseconds);
    void waitForPoll(unsigned int microseconds);

private:
    template <class Make>
    bool _offer(Make make);

    uint32_t capacity_ = 1024;
    uint32_t count_ = 0;
    std::mutex mutex_;
    std::condition_variable signal_;
    std::list<::_kiv::proto::evt::KivpEvent*> events_;
};

}  // namespace _kiv::driver::_session::q
