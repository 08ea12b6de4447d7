#include "protocol/session/kivp_session_properties.h"
#include "tests/serving/kiv_test_serving.h"

namespace kiv_testing::serving {

const std::vector<KivTestServingOperation>& kivTestServingOperations() {
    static const std::vector<KivTestServingOperation> operations = {
        {"link", &kivTestServeLink},
        {"rename", &kivTestServeRename},
        {"pwd", &kivTestServePrintWorkingDirectory},
        {"listraw", &kivTestServeListRaw},
        {"chattr", &kivTestServeChattr},
        {"chattr-read-only", &kivTestServeChattrReadOnly},
        {"transfer", &kivTestServeTransfer},
    };
    return operations;
}

KivTestServingFunction kivTestServingFunction(const std::string& name) {
    for (const KivTestServingOperation& operation : kivTestServingOperations()) {
        if (name == operation.name) {
            return operation.serve;
        }
    }
    return nullptr;
}

::_kiv::proto::KivpSessionProperties* kivTestServingSessionProperties(const KivTestServingContext& context) {
    auto* properties = new ::_kiv::proto::KivpSessionProperties;
    // No server key: the messages stay plain, which every client can negotiate.
    properties->addBlockCipherTransformation(1);
    for (const uint8_t digest : {1, 4, 5, 6, 7, 8, 9, 16, 17, 18, 19, 20, 21}) {
        properties->addMessageDigestAlgorithm(digest);
    }
    properties->loadResponderNodeProperties(context.responder);
    return properties;
}

}  // namespace kiv_testing::serving
