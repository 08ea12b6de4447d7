// The session handler's authentication steps of both sides, the user name in the hello and the
// protected bytes made under the session's data encryption key.
#include <openssl/crypto.h>

#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/failure_detail.h"
#include "foundation/rt/reasons.h"
#include "foundation/rt/shown_text.h"
#include "foundation/rt/text.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/session/kivd_access_rights_token.h"
#include "protocol/session/kivp_protected_string.h"
#include "protocol/session/kivp_session_channel_handler.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_string.h"
#include "protocol/session/records/kivd_home_beneath.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/kiv_system.h"
#include "runtime/std/kiv_std_signal.h"
#include "security/auth/kivsa_auth_exception.h"
#include "security/interaction/kivp_notification_events.h"
#include "security/interaction/listener/kivp_event_listeners.h"
#include "security/kivp_key_exchange.h"
#include "security/kivp_privilege_separation_local_hashed_access_authz.h"
#include "security/kivp_privilege_separation_umask.h"
#include "security/kivp_server_session_client_auth_handler.h"
#include "security/kivp_session_client_auth_handler.h"
#include "security/kivs_caught_log.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;
using Version = version::KivpProtocolVersionUtility;

namespace {

constexpr uint16_t REASON_AUTH_FAILED = ::_kiv::reason::AUTH_FAILED;
constexpr uint16_t REASON_NEGOTIATION_FAILED = ::_kiv::reason::NEGOTIATION_FAILED;
constexpr uint16_t REASON_PROTO_ERROR = ::_kiv::reason::PROTO_ERROR;
constexpr uint16_t REASON_DIGEST_ERROR = ::_kiv::reason::DIGEST_ERROR;
constexpr uint16_t REASON_SIGNAL_APPLICATION = ::_kiv::reason::APPLICATION_ABORTED;
constexpr uint16_t REASON_SIGNAL_RESOURCE = ::_kiv::reason::RESOURCE_LIMIT;
// Both the size of the stack buffer that receives a challenge and the upper bound checked before
// that challenge is put in a response.
constexpr size_t CHALLENGE_CAPACITY = 128;
// A signed copy of the properties' limit, so that it compares with the token's int32_t group count
// without mixing signed and unsigned.
constexpr int32_t MAX_GROUPS = static_cast<int32_t>(KivpSessionProperties::MAX_GROUPS_);

// The two reasons that stand for a stop by signal. The client step applies this both to a caught
// exception's reason and to the signal manager's stop reason.
bool isSignalReason(uint16_t reason) { return reason == REASON_SIGNAL_APPLICATION || reason == REASON_SIGNAL_RESOURCE; }

// A buffer whose bytes are wiped before they are freed.
class WipedBytes {
public:
    // The bytes start as zero. Size 0 still allocates one byte, so data() is not null for an empty
    // buffer while size() keeps reporting 0.
    WipedBytes(const char* clazz, size_t size) : size_(size) {
        try {
            bytes_ = new uint8_t[size == 0 ? 1 : size]();
        } catch (const std::bad_alloc& e) {
            throw lr::LuzoStdException(clazz, __LINE__, e);
        }
    }
    // The destructor frees the pointer, so a copied object would free the same bytes twice.
    WipedBytes(const WipedBytes&) = delete;
    WipedBytes& operator=(const WipedBytes&) = delete;
    ~WipedBytes() {
        if (bytes_ != nullptr) {
            // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is
            // about to be freed. It has to run before delete[].
            OPENSSL_cleanse(bytes_, size_);
            delete[] bytes_;
        }
    }
    uint8_t* data() const noexcept { return bytes_; }
    size_t size() const noexcept { return size_; }
    // Hands the array to the caller, who must then free it with delete[]. The pointer held here
    // becomes null, so the destructor neither wipes nor frees it, and any wiping is from then on
    // the caller's job.
    uint8_t* release() noexcept {
        uint8_t* out = bytes_;
        bytes_ = nullptr;
        return out;
    }

private:
    uint8_t* bytes_ = nullptr;
    size_t size_;
};

// "1 refused answer", "3 refused answers".
std::string refusedAnswers(int32_t count) {
    return std::to_string(count) + (count == 1 ? " refused answer" : " refused answers");
}

}  // namespace

// Client: the answer in a request.

void KivpSessionHandler::_prepareRequestOnMakingAuthResponseInChallenge(msg::KivpRequestMessage* request) {
    // Lets the client's handler make an answer, then either puts it in the request or turns the
    // request into an abort. On every path that sets an abort, authentication and negotiation are
    // both finished as failed, so that the local state agrees with what the request tells the
    // server.
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_req_msg_on_making_auth_resp_in_challenge ...");
    if (authenticationFinished) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_req_msg_on_making_auth_resp_in_challenge skipped [auth_finished].");
        return;
    }
    security::KivpSessionClientAuthHandler* authHandler = _checkSessClientAuthHandler();
    KivpSessionProperties* props = _checkProps();
    const bool retry = supportsAuthenticationRetry();
    try {
        authHandler->makeResponse();
        // The passphrase is read only after makeResponse() has run. It is copied only when a
        // listener exists, since the copy serves nothing but the event sent by
        // _finishAuthentication.
        if (!props->getPassphrase().empty() && authenticationEventListener != nullptr) {
            // With retries this method runs once per round, so a copy from an earlier round may
            // still be here. It is wiped and freed first, as the assignment below would otherwise
            // lose the only pointer to it.
            if (passphraseCache != nullptr) {
                OPENSSL_cleanse(passphraseCache, std::strlen(passphraseCache));
                delete[] passphraseCache;
                passphraseCache = nullptr;
            }
            const std::string& passphrase = props->getPassphrase();
            try {
                // The extra byte and the zero fill give the terminator that the strlen calls
                // depend on when the cache is wiped. A passphrase of 8 characters takes 9 bytes.
                passphraseCache = new char[passphrase.size() + 1]();
            } catch (const std::bad_alloc& e) {
                throw lr::LuzoStdException(CLAZZ, __LINE__, e);
            }
            std::memcpy(passphraseCache, passphrase.data(), passphrase.size());
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_req_msg_on_nego passphrase_cache_made [auth_evt_listener].");
        }
        authHandler->clearPassphrase(false);
    } catch (const KivpException& e) {
        // When retry is supported, a stop by signal is not passed on as an exception, so that the
        // code below can still tell the server about it in the request. Any other reason, or a
        // peer without retry, leaves the method here.
        if (!(retry && isSignalReason(e.getReason()))) {
            throw;
        }
    } catch (...) {
        authHandler->clearPassphrase(false);
        throw;
    }
    if (retry) {
        // The signal manager is asked even if makeResponse() returned normally, so a signal that
        // did not surface as an exception also ends the login.
        const uint16_t signalled = _kiv_std_signal_manager_stop_reason();
        if (isSignalReason(signalled)) {
            // The reason sent is the one the signal manager reports, not the one from the
            // exception. Returning here keeps an answer from being added to a request that already
            // carries an abort.
            request->setAbort(signalled);
            _finishAuthentication(false);
            _finishNegotiation(false);
            _LUZOLogDebug(CLAZZ, 0, __LINE__,
                          "prepare_req_msg_on_making_auth_resp_in_challenge skipped [abort_by_signal].");
            return;
        }
    }
    size_t size = 0;
    try {
        // Asks for the length with no buffer. A non-empty answer is expected to raise the
        // exception that carries the needed size, and a normal return gives the size directly,
        // such as 0 for an empty answer.
        size = authHandler->getResponse(nullptr, 0);
    } catch (const lr::LuzoInsufficientBufferException& e) {
        size = static_cast<size_t>(e.getRequired());
    }
    // The answer may hold secret bytes, so it lives in a buffer that is wiped on leaving the
    // method, including when a later call throws.
    WipedBytes answer(CLAZZ, size);
    uint16_t length = 0;
    if (size > 0) {
        length = authHandler->getResponse(answer.data(), static_cast<unsigned short>(size));
    }
    // An empty answer is sent as length 0 with a null pointer. The length has to be tested for
    // that, because answer.data() is not null even at size 0.
    request->setChallengeResponse(false, length, length > 0 ? answer.data() : nullptr, 0, nullptr);
    // An empty answer ends the login only if the handler also has nothing left to try. The request
    // then carries AUTH_FAILED, so the server learns that the client is giving up. Without retry
    // support the empty answer goes out as it is, and the outcome is left to the server's
    // response.
    if (length == 0 && retry && !authHandler->canMakeFurtherResponse()) {
        request->setAbort(REASON_AUTH_FAILED);
        _finishAuthentication(false);
        _finishNegotiation(false);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_req_msg_on_making_auth_resp_in_challenge done.");
}

// Client: the server's answer.

void KivpSessionHandler::_performAuthenticationOnPositiveResponseNotified(msg::KivpResponseMessage* response) {
    // Does nothing once authentication is finished, so a later positive response cannot change the
    // result or notify the listener a second time.
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_auth_on_positive_resp_notified ...");
    if (authenticationFinished) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_auth_on_positive_resp_notified skipped [auth_already_performed].");
        return;
    }
    // A positive response means a completed login only if no login is needed or a challenge has
    // been under way. If a login is required and no challenge has started, authentication stays
    // open here.
    if (!authenticationRequired || onChallenge) {
        _finishAuthentication(true);
        // A local loopback session is left out of the key exchange here, in line with
        // _dataEncryptionKeySize, which refuses to give a key size for such a session.
        if (!isLocalLoopback) {
            _loadKeyExchangeResponse(nullptr, response);
        }
    }
    // With application isolation the negotiation is not over at this point, so it is left open.
    if (!applicationIsolation) {
        _finishNegotiation(true);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_auth_on_positive_resp_notified done.");
}

// A refusal is final only if the peer does not support retry. With retry the state is left
// untouched, and _prepareRequestOnMakingAuthResponseInChallenge makes the next answer or gives up
// when none is left.
void KivpSessionHandler::_performAuthenticationOnNonPositiveResponseNotified(msg::KivpResponseMessage*) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_auth_on_non_positive_resp_notified ...");
    if (authenticationFinished) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_auth_on_non_positive_resp_notified skipped [auth_already_performed].");
        return;
    }
    if (supportsAuthenticationRetry()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_auth_on_non_positive_resp_notified skipped [auth_go_retry].");
        return;
    }
    _finishAuthentication(false);
    _finishNegotiation(false);
    // The user is told of a failed login only if a challenge was under way, since otherwise no
    // input of theirs was judged.
    if (onChallenge) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "Authentication failed since performing it with a challenge and the user inputs is not successful.");
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_auth_on_non_positive_resp_notified done.");
}

// Serving side: the challenge of the first response.

void KivpSessionHandler::_prepareChallengeOnFirstResponse(msg::KivpResponseMessage* response) {
    const std::string username = _checkProps()->getUsername();
    // The handler must have been set before the first response is prepared. Its absence is an
    // internal state error and is not counted as a failed login.
    if (serverSessionClientAuthHandler == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    uint8_t challenge[CHALLENGE_CAPACITY] = {};
    // Goes in as the capacity and comes back as the length of the challenge, which is why it is
    // checked again before use.
    size_t length = CHALLENGE_CAPACITY;
    int value = 0;
    try {
        if (!serverSessionClientAuthHandler->queryChallenge(username.c_str(), challenge, &length,
                                                            _checkProps()->getLocalHashedAccessAuthAvailable(), &value)) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "querying challenge was failed.");
            throw KivpException(CLAZZ, __LINE__, 0);
        }
    } catch (const ::_kiv::auth::KivsaAuthException& e) {
        // Kept for describeFailedLogin. This path returns without throwing and without a challenge
        // in the response, so the caller has to look at the authentication state to see the
        // failure.
        loginFailureCause = e.getMessages();
        ::_kiv::security::kivsLogCaught(CLAZZ, __LINE__, "Querying a challenge was failed. %s", e);
        _finishAuthentication(false);
        _LUZOLogDebug(CLAZZ, 0, __LINE__,
                      "prepare_resp_msg_on_first_requiring_2nd_seq skipped [challenge_query_failed].");
        return;
    }
    // A length above the array's size would make setChallenge read past its end. The bound of 128
    // also means that the narrowing to uint16_t below loses nothing.
    if (length > CHALLENGE_CAPACITY) {
        throw KivpException(CLAZZ, __LINE__, 0);
    }
    response->setChallenge(false, false, static_cast<uint16_t>(length), challenge, 0, nullptr);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "prepare_resp_msg_on_first_requiring_2nd_seq done.");
}

// Serving side: the answer of a request.

void KivpSessionHandler::_performAuthenticationOnRequestNotified(msg::KivpRequestMessage* request) {
    // Judges one answer of the client. The checks come in a fixed order: an already finished login
    // is left alone, an anonymous session succeeds without an answer, and only then are a running
    // challenge and a handler demanded.
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_auth_on_req_notified ...");
    if (authenticationFinished) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_auth_on_req_notified skipped [auth_already_performed].");
        return;
    }
    if (!authenticationRequired) {
        _finishAuthentication(true);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_auth_on_req_notified done (anonymous).");
        return;
    }
    // An answer with no challenge before it breaks the protocol's order, so it raises PROTO_ERROR
    // and is not counted as a login attempt.
    if (!onChallenge) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected state on authentication.");
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_auth_on_req_notified skipped [not_on_challenge].");
        throw KivpException(CLAZZ, __LINE__, REASON_PROTO_ERROR);
    }
    if (serverSessionClientAuthHandler == nullptr) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_auth_on_req_notified skipped [auth_handler_null].");
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    try {
        // The back end reads the answer in place; a copy keeps the request's bytes as they came.
        const uint16_t length = request->getChallengeResponseLength();
        WipedBytes answer(CLAZZ, length);
        // A length without a pointer leaves the copy filled with zeros at the stated length, so
        // respond() still receives a valid buffer of that size.
        if (length > 0 && request->getChallengeResponsePtr() != nullptr) {
            std::memcpy(answer.data(), request->getChallengeResponsePtr(), length);
        }
        const ::_kiv::driver::KivdDocumentRoots& areas = _checkProps()->getDocumentRoots();
        // The areas have to be set before respond() is called. A null pointer, not an empty list,
        // says that none are configured.
        serverSessionClientAuthHandler->setDocumentAreas(areas.empty() ? nullptr : &areas);
        // A normal return counts as an accepted answer and a refusal arrives as
        // KivsaAuthException, which the handler at the end of this block turns into a failed
        // attempt.
        serverSessionClientAuthHandler->respond(answer.data(), length, protectedKeyManager);
        // A home named in an area but leading out of it (a link the login may put at its name) is
        // refused as a failed login is, whatever lies at its end: answered, it would tell.
        const std::string home = serverSessionClientAuthHandler->getUserHomeDirectory();
        if (::_kiv::driver::kivdHomeLeadsOutOfAreas(areas, home)) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "The login of '%s' is refused: its home directory '%s' leads out of the document area.",
                         serverSessionClientAuthHandler->getUsername().c_str(), home.c_str());
            // Thrown into the handler below, so it counts as a refused answer like a wrong
            // password. It carries only the general text, and the home directory is named in the
            // log alone.
            throw ::_kiv::auth::KivsaAuthException(CLAZZ, __LINE__, "Authentication failed.");
        }
        // This comes before the channel handler is told and before success is recorded, because it
        // can still refuse the login when the user has too many groups. In the other order a
        // success would already have been announced.
        _takeOverLoginResult();
        _checkChannelHandler()->onAuthenticateCompleted(serverSessionClientAuthHandler->getUsername());
        _finishAuthentication(true);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_auth_on_req_notified done.");
    } catch (const ::_kiv::auth::KivsaAuthException& e) {
        // Only KivsaAuthException is treated as a refused login. Any other exception leaves the
        // method without raising the count of failed tries.
        loginFailureCause = e.getMessages();
        _performAuthenticationOnRequestNotified_HandleAuthFailure();
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_auth_on_req_notified skipped [auth_exception].");
    }
}

// Copies what the login found out into the session properties: identity, groups, umask, home
// directory and local hashed access. It must run after respond() has accepted the answer. A
// KivsaAuthException from here makes the caller treat the login as refused.
void KivpSessionHandler::_takeOverLoginResult() {
    KivpSessionProperties* props = _checkProps();
    security::KivpServerSessionClientAuthHandler* authHandler = serverSessionClientAuthHandler;
    props->setAuthModuleName(authHandler->getAuthModuleName());
    // A handler may have no token. The user permission and security context in the properties are
    // then left as they were.
    if (::_kiv::driver::KivdAccessRightsToken* token = authHandler->getAccessRightsToken()) {
        const int32_t count = token->getNumberOfGroups();
        // Cutting the list would drop groups the user is entitled to and keep the rest; refuse.
        if (count > MAX_GROUPS) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "A user with more than %d supplementary groups is not supported (%d).",
                         MAX_GROUPS, count);
            throw ::_kiv::auth::KivsaAuthException(CLAZZ, __LINE__);
        }
        // The properties copy a whole table of the largest number of groups.
        std::vector<uint32_t> groups(KivpSessionProperties::MAX_GROUPS_, 0);
        // Only the first count entries are filled and the others stay 0. With 3 groups, entries 0
        // to 2 hold them, and the count passed along tells the properties where the list ends.
        for (int32_t i = 0; i < count; i++) {
            groups[static_cast<size_t>(i)] = token->getGroup(i);
        }
        props->setUnixUserPermission(token->getUID(), token->getGID(), static_cast<uint16_t>(count), groups.data(),
                                     token->getLookupGroups(), token->getUsername());
        props->setUserSecurityContext(*token->getUserSecurityContext());
    }
    security::KivpPrivilegeSeparationUmask umask;
    authHandler->queryUmask(umask);
    // Without a umask from the handler, the value already in the properties stays in force.
    if (umask.hasUmask()) {
        props->setUmask(umask);
    }
    props->setUserHomeDirectory(authHandler->getUserHomeDirectory());
    std::string hash;
    std::string username;
    std::list<security::KivpPrivilegeSeparationLocalHashedAccessAuthz> authorizations;
    authHandler->queryLocalHashedAccessAuthorizations(hash, username, authorizations);
    // Both the hash and at least one authorization are needed. The user name is then taken from
    // the handler, because a hello that asks for local hashed access yields no name in
    // _getUsername.
    if (!authorizations.empty() && !hash.empty()) {
        props->setLocalHashedAccessAuthorizations(hash, authorizations);
        props->setUsername(username);
    }
}

// Counts the refused answer first and then decides whether another one may come. Returning without
// _finishAuthentication is what leaves the login open for the next request.
void KivpSessionHandler::_performAuthenticationOnRequestNotified_HandleAuthFailure() {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_auth_on_req_notified_handle_auth_faliure ...");
    failedAuthenticationTries++;
    const bool retry = supportsAuthenticationRetry();
    // The count already includes the current failure, so with a maximum of 3 the first two
    // failures return here and the third ends the login. Without retry support the first failure
    // ends it.
    if (retry && failedAuthenticationTries < _checkProps()->getMaximumAuthenticationTries()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_auth_on_req_notified_handle_faliure done.");
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "perform_auth_on_req_notified_handle_faliure finish_auth [auth_retry_support=%d, auth__num_trials=%d]",
                  retry ? 1 : 0, failedAuthenticationTries);
    _finishAuthentication(false);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_auth_on_req_notified_handle_faliure done.");
}

// Builds one sentence from the user name, the number of refused answers and the stored cause, for
// example: The login of user "ann" failed after 2 refused answers: account locked. The count is
// left out when it is 0, as when querying the challenge failed before any answer came.
std::string KivpSessionHandler::describeFailedLogin() const {
    std::string text = "The login of user \"" + ::luzo::_rt::shownText(_checkProps()->getUsername()) + "\" failed";
    if (failedAuthenticationTries > 0) {
        text += " after " + refusedAnswers(failedAuthenticationTries);
    }
    std::string cause = loginFailureCause;
    // Trailing dots and spaces are removed because the sentence adds its own full stop. This also
    // lets "Authentication failed." match the comparison below.
    while (!cause.empty() && (cause.back() == '.' || cause.back() == ' ')) {
        cause.pop_back();
    }
    // A back end's bare "Authentication failed" says nothing the line does not.
    if (!cause.empty() && lr::tcscasecmp(cause.c_str(), "Authentication failed") != 0) {
        text += ": " + cause;
    }
    return text + ".";
}

// Can only withdraw the feature, never grant it: if it is already unavailable, nothing is looked
// at. The client version passed in is used for the log line alone.
void KivpSessionHandler::_determineLocalHashedAccessAuthAvailableByRemoteClient(uint8_t clientVersion) {
    KivpSessionProperties* props = _checkProps();
    if (!props->getLocalHashedAccessAuthAvailable()) {
        return;
    }
    const uint8_t peer = props->getPeerProtocolVersion();
    // A version byte holds the major number in its upper five bits and the minor number in its
    // lower three. 0x19 is 25, so 25 >> 3 gives 3 and 25 & 7 gives 1, shown as 3.1.
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "determine_lha_available_by_remote_client (negotiating=%u.%u, peer[%u.%u, eval=%u.%u]) ...",
                  negotiatingVersion >> 3, negotiatingVersion & 7u, peer >> 3, peer & 7u, clientVersion >> 3,
                  clientVersion & 7u);
    bool available = Version::isSupported(Version::FEATURE_LOCAL_HASHED_ACCESS_AUTH_, negotiatingVersion);
    // At a negotiated version of exactly 3.1 the peer's own version gets the last word, so a peer
    // whose version has the feature keeps it. At any other negotiated version, that version alone
    // decides.
    if (!available && negotiatingVersion == 0x19) {
        available = Version::isSupported(Version::FEATURE_LOCAL_HASHED_ACCESS_AUTH_, peer);
    }
    props->setLocalHashedAccessAuthAvailable(available);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "notify_hello_msg lha_available=%d", available ? 1 : 0);
}

// The common end of authentication for both sides and both outcomes. It has no guard against a
// second call, which would notify the listener again, so callers that can run more than once test
// authenticationFinished first. The flags are set before anything else, so the listener already
// sees the final state.
void KivpSessionHandler::_finishAuthentication(bool success) {
    authenticationFinished = true;
    authenticationSucceeded = success;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "finish_auth performed %d", success ? 1 : 0);
    // The client has no more answers to make, so the handler's passphrase is cleared here with
    // true, while the clearing between rounds passes false.
    if (!isServingSide && sessionClientAuthHandler != nullptr) {
        sessionClientAuthHandler->clearPassphrase(true);
    }
    // Records a readable reason for the client's failed login. Nothing is noted if the reason has
    // no row or the user name is empty.
    if (!isServingSide && !success) {
        // The login tried is said: without USER@ the name came from a prompt or a setting.
        KivpSessionProperties* props = _checkProps();
        const ::_kiv::reason::Row* row = ::_kiv::reason::rowOf(REASON_AUTH_FAILED);
        if (row != nullptr && !props->getUsername().empty()) {
            std::string cause;
            if (supportsAuthenticationRetry() && sessionClientAuthHandler != nullptr) {
                // The count picks the wording. With nothing left to offer, 0 gives "no key or
                // password to offer" and 2 gives "no further key or password to offer after 2
                // refused answers". If neither case below fits, the cause stays empty and the note
                // only names the login.
                const int32_t answers = sessionClientAuthHandler->getNumberOfAnswersMade();
                if (sessionClientAuthHandler->hadNothingToOffer()) {
                    // The last answer was empty: the login ended on the client's side, whoever closed it.
                    cause = answers == 0 ? std::string("the client had no key or password to offer")
                                         : "the client had no further key or password to offer after " +
                                               refusedAnswers(answers);
                } else if (serverEndedLogin && sessionClientAuthHandler->canMakeFurtherResponse()) {
                    // The server ended the login while keys or passwords were left: its trials ran out.
                    cause = "the server's login trials ran out after " + refusedAnswers(answers) +
                            ", with more left to try";
                }
            }
            ::_kiv::reason::noteFailureDetail(
                {REASON_AUTH_FAILED,
                 std::string(row->text) + " for " +
                     ::luzo::_rt::shownText(props->getUsername() + "@" + props->getRemoteHostname()),
                 "", cause});
        }
    }
    if (authenticationEventListener != nullptr) {
        interaction::KivpAuthenticationEvent event;
        KivpSessionProperties* props = _checkProps();
        event.setHostname(props->getRemoteHostname());
        event.setUsername(props->getUsername());
        // The copy made while preparing the answer is used up here on success and on failure
        // alike. It is put in the event first, then wiped, freed and set to null, so a later call
        // finds none.
        if (passphraseCache != nullptr) {
            event.setPassphrase(passphraseCache);
            OPENSSL_cleanse(passphraseCache, std::strlen(passphraseCache));
            delete[] passphraseCache;
            passphraseCache = nullptr;
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "finish_auth passphrase_cache_cleared [auth_evt_listener].");
        }
        // A reason of 0 goes with success, and a failure is reported as AUTH_FAILED whatever ended
        // the login.
        event.setReason(success ? 0 : REASON_AUTH_FAILED);
        if (success) {
            authenticationEventListener->onAuthenticated(event);
        } else {
            authenticationEventListener->onFailed(event);
        }
    }
    // Skipped only if application isolation and privilege separation are both in use; either one
    // alone still leads to the call. When a request's answer was accepted, _takeOverLoginResult
    // has already put the home directory in the properties by this time.
    if (success && !(applicationIsolation && ::_kiv::_rt::KivSystem::usePrivilegeSeparation())) {
        _determineDirectoriesAsServer();
    }
}

// The user name in the hello.

void KivpSessionHandler::_setUsername(const KivpString* username, msg::KivpHelloMessage* hello,
                                      bool localHashedAccessRequested) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_username ...");
    if (hello == nullptr) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_username aborted [null_ptr_exception].");
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // A null string, a zero length and a null byte pointer all count as no name. Such a hello
    // takes the plain path below even with name protection on, as there is nothing to protect.
    const bool hasBytes = username != nullptr && username->getLength() > 0 && username->getBytesPtr() != nullptr;
    if (userNameProtection && keyExchangeConfigured && hasBytes) {
        // A protected name and a request for local hashed access exclude each other: the receiver
        // ignores the name bytes once the request flag is set.
        if (localHashedAccessRequested) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_username will_be_protected %s", _checkProps()->getUsername().c_str());
        uint16_t length = 0;
        // _createProtectedBytes returns an array that the caller owns, so the holder must be the
        // array form of unique_ptr, which frees with delete[].
        std::unique_ptr<uint8_t[]> bytes(_createProtectedBytes(*username, length));
        hello->setChallengeResponse(true, 0, nullptr, length, bytes.get(), true, false);
        OPENSSL_cleanse(bytes.get(), length);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_username done (to_protected).");
        return;
    }
    // The first flag after the name bytes says whether they are protected, the second whether
    // local hashed access is asked for. _getUsername reads both to decide how to treat the bytes.
    hello->setChallengeResponse(true, 0, nullptr, hasBytes ? username->getLength() : 0,
                                hasBytes ? username->getBytesPtr() : nullptr, false, localHashedAccessRequested);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_username done (plain or empty).");
}

// Returns a new string that the caller owns, or null when the client asked for local hashed
// access, which is not an error. A missing or empty name raises NEGOTIATION_FAILED.
KivpString* KivpSessionHandler::_getUsername(msg::KivpHelloMessage* hello) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "get_username ...");
    if (hello == nullptr) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "get_username aborted [null_ptr_exception].");
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (!hello->hasChallengeResponse()) {
        throw KivpException(CLAZZ, __LINE__, REASON_NEGOTIATION_FAILED);
    }
    // This has to be tested before the length check, because a hello of this kind may carry no
    // name and would otherwise be refused.
    if (hello->hasChallengeResponseLocalHashedAccessAuthenticationRequested()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "get_username done (empty).");
        return nullptr;
    }
    const uint16_t length = hello->getChallengeResponseModifierLength();
    const uint8_t* bytes = hello->getChallengeResponseModifierPtr();
    if (length == 0 || bytes == nullptr) {
        throw KivpException(CLAZZ, __LINE__, REASON_NEGOTIATION_FAILED);
    }
    if (userNameProtection && keyExchangeConfigured) {
        // With protection configured, an unprotected name is refused and not accepted as plain
        // text, so a client cannot bypass the protection by leaving out the flag.
        if (!hello->hasChallengeResponseModifierProtected()) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "get_username aborted [kivp_exception, protected_data_not_found].");
            throw KivpException(CLAZZ, __LINE__, REASON_NEGOTIATION_FAILED);
        }
        std::unique_ptr<KivpString> name;
        try {
            name.reset(_createDeprotectedString(bytes, length));
        } catch (const KivpException& e) {
            // A digest mismatch is logged and leaves the name null, and the check below then
            // raises NEGOTIATION_FAILED. The peer thus gets the same reason as for an empty name.
            // Other reasons pass through unchanged.
            if (e.getReason() != REASON_DIGEST_ERROR) {
                throw;
            }
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "A digest mismatch was detected when decoding a user name. The session negotiation will be "
                         "aborted ...");
        }
        if (name == nullptr || name->getLength() == 0) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "get_username aborted [kivp_exception, get_plain_username_failed].");
            throw KivpException(CLAZZ, __LINE__, REASON_NEGOTIATION_FAILED);
        }
        // Built with an explicit length, so it does not depend on a terminator after the name
        // bytes.
        const std::string text(reinterpret_cast<const char*>(name->getBytesPtr()), name->getLength());
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "get_username de-protected %s", text.c_str());
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "get_username done (from_protected).");
        return name.release();
    }
    KivpString* name = nullptr;
    try {
        name = new KivpString(length, bytes);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "get_username done (plain).");
    return name;
}

// Protected bytes.

uint8_t* KivpSessionHandler::createProtectedBytes(const KivpString& text, uint16_t& length) {
    // The returned array belongs to the caller, who frees it with delete[]. The length is set only
    // when the call succeeds.
    return _createProtectedBytes(text, length);
}

// The returned string belongs to the caller. Null bytes or a length of 0 raise an illegal argument
// exception.
KivpString* KivpSessionHandler::createDeprotectedString(const void* bytes, uint16_t length) {
    return _createDeprotectedString(bytes, length);
}

// Finds the key's length without reading the key. It also serves as the precondition check for
// both methods below: a loopback session or a missing key manager throws before
// protectedKeyManager is used.
size_t KivpSessionHandler::_dataEncryptionKeySize() const {
    if (isLocalLoopback || protectedKeyManager == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    try {
        // Asked with no room, the key manager is expected to throw, and the exception carries the
        // needed size. A normal return gives no length to work with and therefore ends in the
        // illegal state exception below.
        protectedKeyManager->getDataEncryptionKeyBytes(nullptr, 0);
    } catch (const lr::LuzoInsufficientBufferException& e) {
        return static_cast<size_t>(e.getRequired());
    }
    throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
}

// Sets up a protector under the data encryption key, gives it the text, asks for the size of the
// result and then fetches it into a buffer that passes to the caller.
uint8_t* KivpSessionHandler::_createProtectedBytes(const KivpString& text, uint16_t& length) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_protected_bytes ...");
    const size_t keyLength = _dataEncryptionKeySize();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_protected_bytes share_key_len=%zu", keyLength);
    try {
        std::unique_ptr<KivpProtectedString> protector;
        {
            // The inner block ends as soon as the protector exists, so this copy of the key is
            // wiped before the text is processed, and also if createInstance throws.
            WipedBytes key(CLAZZ, keyLength);
            protectedKeyManager->getDataEncryptionKeyBytes(key.data(), key.size());
            protector.reset(KivpProtectedString::createInstance(key.data(), key.size()));
        }
        protector->setString(text);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_protected_bytes protected");
        size_t needed = 0;
        // Kept apart from the size, so that a reported size of 0 is not mistaken for a call that
        // reported nothing.
        bool reported = false;
        try {
            protector->getProetctedBytes(nullptr, 0);
        } catch (const lr::LuzoInsufficientBufferException& e) {
            needed = static_cast<size_t>(e.getRequired());
            reported = true;
        }
        if (!reported) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_protected_bytes protected_data_len=%zu", needed);
        // The length travels as uint16_t. 65535 still fits, while 65536 would be narrowed to 0 in
        // the cast below.
        if (needed >= 65536) {
            throw lr::LuzoRuntimeException(CLAZZ, __LINE__);
        }
        WipedBytes out(CLAZZ, needed);
        // The length handed back is the one actually written, not the one asked for. If this call
        // throws, the buffer is wiped and freed on the way out.
        length = protector->getProetctedBytes(out.data(), static_cast<uint16_t>(needed));
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_protected_bytes done.");
        return out.release();
    } catch (...) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_protected_bytes aborted [exception].");
        throw;
    }
}

// The reverse of _createProtectedBytes, under the same data encryption key. Exceptions pass
// through unchanged, which lets _getUsername tell a digest mismatch from other failures by its
// reason.
KivpString* KivpSessionHandler::_createDeprotectedString(const void* bytes, uint16_t length) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_deprotected_str ...");
    if (bytes == nullptr || length == 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_deprotected_str aborted [ilegal_arg_exception, null_bytes_or_zero_len].");
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    const size_t keyLength = _dataEncryptionKeySize();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "get_username share_key_len=%zu", keyLength);
    std::unique_ptr<KivpProtectedString> protector;
    try {
        // The key copy lives only inside this block, so it is wiped before createString() runs,
        // whether or not the protector could be made.
        WipedBytes key(CLAZZ, keyLength);
        protectedKeyManager->getDataEncryptionKeyBytes(key.data(), key.size());
        protector.reset(KivpProtectedString::createInstance(key.data(), key.size(), bytes, length));
    } catch (...) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_deprotected_str aborted [exception].");
        throw;
    }
    KivpString* text = protector->createString();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_deprotected_str done.");
    return text;
}

}  // namespace _kiv::proto
