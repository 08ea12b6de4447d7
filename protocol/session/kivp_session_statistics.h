#pragma once

#include <atomic>
#include <cstdint>

namespace _kiv::proto {

// The message kinds with counters, in the order they are kept and printed; the sources zero,
// copy and print the counters below through it.
#define KIVP_SESSION_STATISTICS_KINDS(X) \
    X(Requests)                          \
    X(Responses)                         \
    X(FileRequests)                      \
    X(FileResponses)                     \
    X(DataChunks)                        \
    X(TextBlocks)                        \
    X(Signals)

// Counted from several threads for every message: an atomic add, not a lock.
inline void kivpCountAdd(unsigned long long& counter, unsigned long long n) {
    std::atomic_ref<unsigned long long>(counter).fetch_add(n, std::memory_order_relaxed);
}
inline unsigned long long kivpCountOf(const unsigned long long& counter) {
    auto& shared = const_cast<unsigned long long&>(counter);
    return std::atomic_ref<unsigned long long>(shared).load(std::memory_order_relaxed);
}

// Received messages of a session by kind: notifying, completed, failed. The receiving threads of
// several channels may count at once.
class KivpSessionRxStatistics {
public:
    KivpSessionRxStatistics() = default;
    KivpSessionRxStatistics(const KivpSessionRxStatistics&) = delete;
    KivpSessionRxStatistics& operator=(const KivpSessionRxStatistics&) = delete;
    ~KivpSessionRxStatistics();

    void countNumberOfRequestsNotifying(unsigned long long n) { kivpCountAdd(RequestsNotifying_, n); }
    void countNumberOfRequestsCompleted(unsigned long long n) { kivpCountAdd(RequestsCompleted_, n); }
    void countNumberOfRequestsFailed(unsigned long long n) { kivpCountAdd(RequestsFailed_, n); }
    unsigned long long getNumberOfRequestsNotifying() const { return kivpCountOf(RequestsNotifying_); }
    unsigned long long getNumberOfRequestsCompleted() const { return kivpCountOf(RequestsCompleted_); }
    unsigned long long getNumberOfRequestsFailed() const { return kivpCountOf(RequestsFailed_); }
    void countNumberOfResponsesNotifying(unsigned long long n) { kivpCountAdd(ResponsesNotifying_, n); }
    void countNumberOfResponsesCompleted(unsigned long long n) { kivpCountAdd(ResponsesCompleted_, n); }
    void countNumberOfResponsesFailed(unsigned long long n) { kivpCountAdd(ResponsesFailed_, n); }
    unsigned long long getNumberOfResponsesNotifying() const { return kivpCountOf(ResponsesNotifying_); }
    unsigned long long getNumberOfResponsesCompleted() const { return kivpCountOf(ResponsesCompleted_); }
    unsigned long long getNumberOfResponsesFailed() const { return kivpCountOf(ResponsesFailed_); }
    void countNumberOfFileRequestsNotifying(unsigned long long n) { kivpCountAdd(FileRequestsNotifying_, n); }
    void countNumberOfFileRequestsCompleted(unsigned long long n) { kivpCountAdd(FileRequestsCompleted_, n); }
    void countNumberOfFileRequestsFailed(unsigned long long n) { kivpCountAdd(FileRequestsFailed_, n); }
    unsigned long long getNumberOfFileRequestsNotifying() const { return kivpCountOf(FileRequestsNotifying_); }
    unsigned long long getNumberOfFileRequestsCompleted() const { return kivpCountOf(FileRequestsCompleted_); }
    unsigned long long getNumberOfFileRequestsFailed() const { return kivpCountOf(FileRequestsFailed_); }
    void countNumberOfFileResponsesNotifying(unsigned long long n) { kivpCountAdd(FileResponsesNotifying_, n); }
    void countNumberOfFileResponsesCompleted(unsigned long long n) { kivpCountAdd(FileResponsesCompleted_, n); }
    void countNumberOfFileResponsesFailed(unsigned long long n) { kivpCountAdd(FileResponsesFailed_, n); }
    unsigned long long getNumberOfFileResponsesNotifying() const { return kivpCountOf(FileResponsesNotifying_); }
    unsigned long long getNumberOfFileResponsesCompleted() const { return kivpCountOf(FileResponsesCompleted_); }
    unsigned long long getNumberOfFileResponsesFailed() const { return kivpCountOf(FileResponsesFailed_); }
    void countNumberOfDataChunksNotifying(unsigned long long n) { kivpCountAdd(DataChunksNotifying_, n); }
    void countNumberOfDataChunksCompleted(unsigned long long n) { kivpCountAdd(DataChunksCompleted_, n); }
    void countNumberOfDataChunksFailed(unsigned long long n) { kivpCountAdd(DataChunksFailed_, n); }
    unsigned long long getNumberOfDataChunksNotifying() const { return kivpCountOf(DataChunksNotifying_); }
    unsigned long long getNumberOfDataChunksCompleted() const { return kivpCountOf(DataChunksCompleted_); }
    unsigned long long getNumberOfDataChunksFailed() const { return kivpCountOf(DataChunksFailed_); }
    void countNumberOfTextBlocksNotifying(unsigned long long n) { kivpCountAdd(TextBlocksNotifying_, n); }
    void countNumberOfTextBlocksCompleted(unsigned long long n) { kivpCountAdd(TextBlocksCompleted_, n); }
    void countNumberOfTextBlocksFailed(unsigned long long n) { kivpCountAdd(TextBlocksFailed_, n); }
    unsigned long long getNumberOfTextBlocksNotifying() const { return kivpCountOf(TextBlocksNotifying_); }
    unsigned long long getNumberOfTextBlocksCompleted() const { return kivpCountOf(TextBlocksCompleted_); }
    unsigned long long getNumberOfTextBlocksFailed() const { return kivpCountOf(TextBlocksFailed_); }
    void countNumberOfSignalsNotifying(unsigned long long n) { kivpCountAdd(SignalsNotifying_, n); }
    void countNumberOfSignalsCompleted(unsigned long long n) { kivpCountAdd(SignalsCompleted_, n); }
    void countNumberOfSignalsFailed(unsigned long long n) { kivpCountAdd(SignalsFailed_, n); }
    unsigned long long getNumberOfSignalsNotifying() const { return kivpCountOf(SignalsNotifying_); }
    unsigned long long getNumberOfSignalsCompleted() const { return kivpCountOf(SignalsCompleted_); }
    unsigned long long getNumberOfSignalsFailed() const { return kivpCountOf(SignalsFailed_); }

    void query(KivpSessionRxStatistics& out) const;
    // A null suffix prints as empty text.
    void printToStd(const char* suffix);

private:
    unsigned long long RequestsNotifying_ = 0;
    unsigned long long RequestsCompleted_ = 0;
    unsigned long long RequestsFailed_ = 0;
    unsigned long long ResponsesNotifying_ = 0;
    unsigned long long ResponsesCompleted_ = 0;
    unsigned long long ResponsesFailed_ = 0;
    unsigned long long FileRequestsNotifying_ = 0;
    unsigned long long FileRequestsCompleted_ = 0;
    unsigned long long FileRequestsFailed_ = 0;
    unsigned long long FileResponsesNotifying_ = 0;
    unsigned long long FileResponsesCompleted_ = 0;
    unsigned long long FileResponsesFailed_ = 0;
    unsigned long long DataChunksNotifying_ = 0;
    unsigned long long DataChunksCompleted_ = 0;
    unsigned long long DataChunksFailed_ = 0;
    unsigned long long TextBlocksNotifying_ = 0;
    unsigned long long TextBlocksCompleted_ = 0;
    unsigned long long TextBlocksFailed_ = 0;
    unsigned long long SignalsNotifying_ = 0;
    unsigned long long SignalsCompleted_ = 0;
    unsigned long long SignalsFailed_ = 0;
};

// Sent messages of a session by kind: requested, sending, completed, failed.
class KivpSessionTxStatistics {
public:
    KivpSessionTxStatistics() = default;
    KivpSessionTxStatistics(const KivpSessionTxStatistics&) = delete;
    KivpSessionTxStatistics& operator=(const KivpSessionTxStatistics&) = delete;
    ~KivpSessionTxStatistics();

    void countNumberOfRequestsRequested(unsigned long long n) { kivpCountAdd(RequestsRequested_, n); }
    void countNumberOfRequestsSending(unsigned long long n) { kivpCountAdd(RequestsSending_, n); }
    void countNumberOfRequestsCompleted(unsigned long long n) { kivpCountAdd(RequestsCompleted_, n); }
    void countNumberOfRequestsFailed(unsigned long long n) { kivpCountAdd(RequestsFailed_, n); }
    unsigned long long getNumberOfRequestsRequested() const { return kivpCountOf(RequestsRequested_); }
    unsigned long long getNumberOfRequestsSending() const { return kivpCountOf(RequestsSending_); }
    unsigned long long getNumberOfRequestsCompleted() const { return kivpCountOf(RequestsCompleted_); }
    unsigned long long getNumberOfRequestsFailed() const { return kivpCountOf(RequestsFailed_); }
    void countNumberOfResponsesRequested(unsigned long long n) { kivpCountAdd(ResponsesRequested_, n); }
    void countNumberOfResponsesSending(unsigned long long n) { kivpCountAdd(ResponsesSending_, n); }
    void countNumberOfResponsesCompleted(unsigned long long n) { kivpCountAdd(ResponsesCompleted_, n); }
    void countNumberOfResponsesFailed(unsigned long long n) { kivpCountAdd(ResponsesFailed_, n); }
    unsigned long long getNumberOfResponsesRequested() const { return kivpCountOf(ResponsesRequested_); }
    unsigned long long getNumberOfResponsesSending() const { return kivpCountOf(ResponsesSending_); }
    unsigned long long getNumberOfResponsesCompleted() const { return kivpCountOf(ResponsesCompleted_); }
    unsigned long long getNumberOfResponsesFailed() const { return kivpCountOf(ResponsesFailed_); }
    void countNumberOfFileRequestsRequested(unsigned long long n) { kivpCountAdd(FileRequestsRequested_, n); }
    void countNumberOfFileRequestsSending(unsigned long long n) { kivpCountAdd(FileRequestsSending_, n); }
    void countNumberOfFileRequestsCompleted(unsigned long long n) { kivpCountAdd(FileRequestsCompleted_, n); }
    void countNumberOfFileRequestsFailed(unsigned long long n) { kivpCountAdd(FileRequestsFailed_, n); }
    unsigned long long getNumberOfFileRequestsRequested() const { return kivpCountOf(FileRequestsRequested_); }
    unsigned long long getNumberOfFileRequestsSending() const { return kivpCountOf(FileRequestsSending_); }
    unsigned long long getNumberOfFileRequestsCompleted() const { return kivpCountOf(FileRequestsCompleted_); }
    unsigned long long getNumberOfFileRequestsFailed() const { return kivpCountOf(FileRequestsFailed_); }
    void countNumberOfFileResponsesRequested(unsigned long long n) { kivpCountAdd(FileResponsesRequested_, n); }
    void countNumberOfFileResponsesSending(unsigned long long n) { kivpCountAdd(FileResponsesSending_, n); }
    void countNumberOfFileResponsesCompleted(unsigned long long n) { kivpCountAdd(FileResponsesCompleted_, n); }
    void countNumberOfFileResponsesFailed(unsigned long long n) { kivpCountAdd(FileResponsesFailed_, n); }
    unsigned long long getNumberOfFileResponsesRequested() const { return kivpCountOf(FileResponsesRequested_); }
    unsigned long long getNumberOfFileResponsesSending() const { return kivpCountOf(FileResponsesSending_); }
    unsigned long long getNumberOfFileResponsesCompleted() const { return kivpCountOf(FileResponsesCompleted_); }
    unsigned long long getNumberOfFileResponsesFailed() const { return kivpCountOf(FileResponsesFailed_); }
    void countNumberOfDataChunksRequested(unsigned long long n) { kivpCountAdd(DataChunksRequested_, n); }
    void countNumberOfDataChunksSending(unsigned long long n) { kivpCountAdd(DataChunksSending_, n); }
    void countNumberOfDataChunksCompleted(unsigned long long n) { kivpCountAdd(DataChunksCompleted_, n); }
    void countNumberOfDataChunksFailed(unsigned long long n) { kivpCountAdd(DataChunksFailed_, n); }
    unsigned long long getNumberOfDataChunksRequested() const { return kivpCountOf(DataChunksRequested_); }
    unsigned long long getNumberOfDataChunksSending() const { return kivpCountOf(DataChunksSending_); }
    unsigned long long getNumberOfDataChunksCompleted() const { return kivpCountOf(DataChunksCompleted_); }
    unsigned long long getNumberOfDataChunksFailed() const { return kivpCountOf(DataChunksFailed_); }
    void countNumberOfTextBlocksRequested(unsigned long long n) { kivpCountAdd(TextBlocksRequested_, n); }
    void countNumberOfTextBlocksSending(unsigned long long n) { kivpCountAdd(TextBlocksSending_, n); }
    void countNumberOfTextBlocksCompleted(unsigned long long n) { kivpCountAdd(TextBlocksCompleted_, n); }
    void countNumberOfTextBlocksFailed(unsigned long long n) { kivpCountAdd(TextBlocksFailed_, n); }
    unsigned long long getNumberOfTextBlocksRequested() const { return kivpCountOf(TextBlocksRequested_); }
    unsigned long long getNumberOfTextBlocksSending() const { return kivpCountOf(TextBlocksSending_); }
    unsigned long long getNumberOfTextBlocksCompleted() const { return kivpCountOf(TextBlocksCompleted_); }
    unsigned long long getNumberOfTextBlocksFailed() const { return kivpCountOf(TextBlocksFailed_); }
    void countNumberOfSignalsRequested(unsigned long long n) { kivpCountAdd(SignalsRequested_, n); }
    void countNumberOfSignalsSending(unsigned long long n) { kivpCountAdd(SignalsSending_, n); }
    void countNumberOfSignalsCompleted(unsigned long long n) { kivpCountAdd(SignalsCompleted_, n); }
    void countNumberOfSignalsFailed(unsigned long long n) { kivpCountAdd(SignalsFailed_, n); }
    unsigned long long getNumberOfSignalsRequested() const { return kivpCountOf(SignalsRequested_); }
    unsigned long long getNumberOfSignalsSending() const { return kivpCountOf(SignalsSending_); }
    unsigned long long getNumberOfSignalsCompleted() const { return kivpCountOf(SignalsCompleted_); }
    unsigned long long getNumberOfSignalsFailed() const { return kivpCountOf(SignalsFailed_); }

    void query(KivpSessionTxStatistics& out) const;
    void printToStd(const char* suffix);

private:
    unsigned long long RequestsRequested_ = 0;
    unsigned long long RequestsSending_ = 0;
    unsigned long long RequestsCompleted_ = 0;
    unsigned long long RequestsFailed_ = 0;
    unsigned long long ResponsesRequested_ = 0;
    unsigned long long ResponsesSending_ = 0;
    unsigned long long ResponsesCompleted_ = 0;
    unsigned long long ResponsesFailed_ = 0;
    unsigned long long FileRequestsRequested_ = 0;
    unsigned long long FileRequestsSending_ = 0;
    unsigned long long FileRequestsCompleted_ = 0;
    unsigned long long FileRequestsFailed_ = 0;
    unsigned long long FileResponsesRequested_ = 0;
    unsigned long long FileResponsesSending_ = 0;
    unsigned long long FileResponsesCompleted_ = 0;
    unsigned long long FileResponsesFailed_ = 0;
    unsigned long long DataChunksRequested_ = 0;
    unsigned long long DataChunksSending_ = 0;
    unsigned long long DataChunksCompleted_ = 0;
    unsigned long long DataChunksFailed_ = 0;
    unsigned long long TextBlocksRequested_ = 0;
    unsigned long long TextBlocksSending_ = 0;
    unsigned long long TextBlocksCompleted_ = 0;
    unsigned long long TextBlocksFailed_ = 0;
    unsigned long long SignalsRequested_ = 0;
    unsigned long long SignalsSending_ = 0;
    unsigned long long SignalsCompleted_ = 0;
    unsigned long long SignalsFailed_ = 0;
};

}  // namespace _kiv::proto
