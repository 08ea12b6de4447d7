#pragma once

#include <cstdint>
#include <mutex>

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

// Received messages of a session by kind: notifying, completed, failed. Adding takes the lock so
// the receiving threads of several channels may count at once; reading does not.
class KivpSessionRxStatistics {
public:
    KivpSessionRxStatistics() = default;
    KivpSessionRxStatistics(const KivpSessionRxStatistics&) = delete;
    KivpSessionRxStatistics& operator=(const KivpSessionRxStatistics&) = delete;
    ~KivpSessionRxStatistics();

    void countNumberOfRequestsNotifying(unsigned long long n) { _add(RequestsNotifying_, n); }
    void countNumberOfRequestsCompleted(unsigned long long n) { _add(RequestsCompleted_, n); }
    void countNumberOfRequestsFailed(unsigned long long n) { _add(RequestsFailed_, n); }
    unsigned long long getNumberOfRequestsNotifying() const { return RequestsNotifying_; }
    unsigned long long getNumberOfRequestsCompleted() const { return RequestsCompleted_; }
    unsigned long long getNumberOfRequestsFailed() const { return RequestsFailed_; }
    void countNumberOfResponsesNotifying(unsigned long long n) { _add(ResponsesNotifying_, n); }
    void countNumberOfResponsesCompleted(unsigned long long n) { _add(ResponsesCompleted_, n); }
    void countNumberOfResponsesFailed(unsigned long long n) { _add(ResponsesFailed_, n); }
    unsigned long long getNumberOfResponsesNotifying() const { return ResponsesNotifying_; }
    unsigned long long getNumberOfResponsesCompleted() const { return ResponsesCompleted_; }
    unsigned long long getNumberOfResponsesFailed() const { return ResponsesFailed_; }
    void countNumberOfFileRequestsNotifying(unsigned long long n) { _add(FileRequestsNotifying_, n); }
    void countNumberOfFileRequestsCompleted(unsigned long long n) { _add(FileRequestsCompleted_, n); }
    void countNumberOfFileRequestsFailed(unsigned long long n) { _add(FileRequestsFailed_, n); }
    unsigned long long getNumberOfFileRequestsNotifying() const { return FileRequestsNotifying_; }
    unsigned long long getNumberOfFileRequestsCompleted() const { return FileRequestsCompleted_; }
    unsigned long long getNumberOfFileRequestsFailed() const { return FileRequestsFailed_; }
    void countNumberOfFileResponsesNotifying(unsigned long long n) { _add(FileResponsesNotifying_, n); }
    void countNumberOfFileResponsesCompleted(unsigned long long n) { _add(FileResponsesCompleted_, n); }
    void countNumberOfFileResponsesFailed(unsigned long long n) { _add(FileResponsesFailed_, n); }
    unsigned long long getNumberOfFileResponsesNotifying() const { return FileResponsesNotifying_; }
    unsigned long long getNumberOfFileResponsesCompleted() const { return FileResponsesCompleted_; }
    unsigned long long getNumberOfFileResponsesFailed() const { return FileResponsesFailed_; }
    void countNumberOfDataChunksNotifying(unsigned long long n) { _add(DataChunksNotifying_, n); }
    void countNumberOfDataChunksCompleted(unsigned long long n) { _add(DataChunksCompleted_, n); }
    void countNumberOfDataChunksFailed(unsigned long long n) { _add(DataChunksFailed_, n); }
    unsigned long long getNumberOfDataChunksNotifying() const { return DataChunksNotifying_; }
    unsigned long long getNumberOfDataChunksCompleted() const { return DataChunksCompleted_; }
    unsigned long long getNumberOfDataChunksFailed() const { return DataChunksFailed_; }
    void countNumberOfTextBlocksNotifying(unsigned long long n) { _add(TextBlocksNotifying_, n); }
    void countNumberOfTextBlocksCompleted(unsigned long long n) { _add(TextBlocksCompleted_, n); }
    void countNumberOfTextBlocksFailed(unsigned long long n) { _add(TextBlocksFailed_, n); }
    unsigned long long getNumberOfTextBlocksNotifying() const { return TextBlocksNotifying_; }
    unsigned long long getNumberOfTextBlocksCompleted() const { return TextBlocksCompleted_; }
    unsigned long long getNumberOfTextBlocksFailed() const { return TextBlocksFailed_; }
    void countNumberOfSignalsNotifying(unsigned long long n) { _add(SignalsNotifying_, n); }
    void countNumberOfSignalsCompleted(unsigned long long n) { _add(SignalsCompleted_, n); }
    void countNumberOfSignalsFailed(unsigned long long n) { _add(SignalsFailed_, n); }
    unsigned long long getNumberOfSignalsNotifying() const { return SignalsNotifying_; }
    unsigned long long getNumberOfSignalsCompleted() const { return SignalsCompleted_; }
    unsigned long long getNumberOfSignalsFailed() const { return SignalsFailed_; }

    void query(KivpSessionRxStatistics& out) const;
    // A null suffix prints as empty text.
    void printToStd(const char* suffix);

private:
    void _add(unsigned long long& counter, unsigned long long n) {
        std::lock_guard<std::mutex> lock(mutex_);
        counter += n;
    }

    std::mutex mutex_;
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

    void countNumberOfRequestsRequested(unsigned long long n) { _add(RequestsRequested_, n); }
    void countNumberOfRequestsSending(unsigned long long n) { _add(RequestsSending_, n); }
    void countNumberOfRequestsCompleted(unsigned long long n) { _add(RequestsCompleted_, n); }
    void countNumberOfRequestsFailed(unsigned long long n) { _add(RequestsFailed_, n); }
    unsigned long long getNumberOfRequestsRequested() const { return RequestsRequested_; }
    unsigned long long getNumberOfRequestsSending() const { return RequestsSending_; }
    unsigned long long getNumberOfRequestsCompleted() const { return RequestsCompleted_; }
    unsigned long long getNumberOfRequestsFailed() const { return RequestsFailed_; }
    void countNumberOfResponsesRequested(unsigned long long n) { _add(ResponsesRequested_, n); }
    void countNumberOfResponsesSending(unsigned long long n) { _add(ResponsesSending_, n); }
    void countNumberOfResponsesCompleted(unsigned long long n) { _add(ResponsesCompleted_, n); }
    void countNumberOfResponsesFailed(unsigned long long n) { _add(ResponsesFailed_, n); }
    unsigned long long getNumberOfResponsesRequested() const { return ResponsesRequested_; }
    unsigned long long getNumberOfResponsesSending() const { return ResponsesSending_; }
    unsigned long long getNumberOfResponsesCompleted() const { return ResponsesCompleted_; }
    unsigned long long getNumberOfResponsesFailed() const { return ResponsesFailed_; }
    void countNumberOfFileRequestsRequested(unsigned long long n) { _add(FileRequestsRequested_, n); }
    void countNumberOfFileRequestsSending(unsigned long long n) { _add(FileRequestsSending_, n); }
    void countNumberOfFileRequestsCompleted(unsigned long long n) { _add(FileRequestsCompleted_, n); }
    void countNumberOfFileRequestsFailed(unsigned long long n) { _add(FileRequestsFailed_, n); }
    unsigned long long getNumberOfFileRequestsRequested() const { return FileRequestsRequested_; }
    unsigned long long getNumberOfFileRequestsSending() const { return FileRequestsSending_; }
    unsigned long long getNumberOfFileRequestsCompleted() const { return FileRequestsCompleted_; }
    unsigned long long getNumberOfFileRequestsFailed() const { return FileRequestsFailed_; }
    void countNumberOfFileResponsesRequested(unsigned long long n) { _add(FileResponsesRequested_, n); }
    void countNumberOfFileResponsesSending(unsigned long long n) { _add(FileResponsesSending_, n); }
    void countNumberOfFileResponsesCompleted(unsigned long long n) { _add(FileResponsesCompleted_, n); }
    void countNumberOfFileResponsesFailed(unsigned long long n) { _add(FileResponsesFailed_, n); }
    unsigned long long getNumberOfFileResponsesRequested() const { return FileResponsesRequested_; }
    unsigned long long getNumberOfFileResponsesSending() const { return FileResponsesSending_; }
    unsigned long long getNumberOfFileResponsesCompleted() const { return FileResponsesCompleted_; }
    unsigned long long getNumberOfFileResponsesFailed() const { return FileResponsesFailed_; }
    void countNumberOfDataChunksRequested(unsigned long long n) { _add(DataChunksRequested_, n); }
    void countNumberOfDataChunksSending(unsigned long long n) { _add(DataChunksSending_, n); }
    void countNumberOfDataChunksCompleted(unsigned long long n) { _add(DataChunksCompleted_, n); }
    void countNumberOfDataChunksFailed(unsigned long long n) { _add(DataChunksFailed_, n); }
    unsigned long long getNumberOfDataChunksRequested() const { return DataChunksRequested_; }
    unsigned long long getNumberOfDataChunksSending() const { return DataChunksSending_; }
    unsigned long long getNumberOfDataChunksCompleted() const { return DataChunksCompleted_; }
    unsigned long long getNumberOfDataChunksFailed() const { return DataChunksFailed_; }
    void countNumberOfTextBlocksRequested(unsigned long long n) { _add(TextBlocksRequested_, n); }
    void countNumberOfTextBlocksSending(unsigned long long n) { _add(TextBlocksSending_, n); }
    void countNumberOfTextBlocksCompleted(unsigned long long n) { _add(TextBlocksCompleted_, n); }
    void countNumberOfTextBlocksFailed(unsigned long long n) { _add(TextBlocksFailed_, n); }
    unsigned long long getNumberOfTextBlocksRequested() const { return TextBlocksRequested_; }
    unsigned long long getNumberOfTextBlocksSending() const { return TextBlocksSending_; }
    unsigned long long getNumberOfTextBlocksCompleted() const { return TextBlocksCompleted_; }
    unsigned long long getNumberOfTextBlocksFailed() const { return TextBlocksFailed_; }
    void countNumberOfSignalsRequested(unsigned long long n) { _add(SignalsRequested_, n); }
    void countNumberOfSignalsSending(unsigned long long n) { _add(SignalsSending_, n); }
    void countNumberOfSignalsCompleted(unsigned long long n) { _add(SignalsCompleted_, n); }
    void countNumberOfSignalsFailed(unsigned long long n) { _add(SignalsFailed_, n); }
    unsigned long long getNumberOfSignalsRequested() const { return SignalsRequested_; }
    unsigned long long getNumberOfSignalsSending() const { return SignalsSending_; }
    unsigned long long getNumberOfSignalsCompleted() const { return SignalsCompleted_; }
    unsigned long long getNumberOfSignalsFailed() const { return SignalsFailed_; }

    void query(KivpSessionTxStatistics& out) const;
    void printToStd(const char* suffix);

private:
    void _add(unsigned long long& counter, unsigned long long n) {
        std::lock_guard<std::mutex> lock(mutex_);
        counter += n;
    }

    std::mutex mutex_;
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
