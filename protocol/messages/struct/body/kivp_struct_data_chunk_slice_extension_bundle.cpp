#include "protocol/messages/struct/body/kivp_struct_data_chunk_slice_extension_bundle.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body_chain.h"
#include "protocol/messages/struct/body/kivp_struct_optional_body.h"
#include "protocol/messages/struct/kivp_struct_exception.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructDataChunkSliceExtensionBundle::~KivpStructDataChunkSliceExtensionBundle() = default;

void KivpStructDataChunkSliceExtensionBundle::setSourceInfo(uint64_t size) {
    if (!sourceInfo_) {
        sourceInfo_ = _kivp_new_body<KivpStructDataChunkSourceInfoExtensionBody>(CLAZZ, __LINE__);
    }
    sourceInfo_->setSize(size);
}

void KivpStructDataChunkSliceExtensionBundle::setFin(uint64_t fileSize, uint8_t algorithm, uint16_t length,
                                                     const void* digest) {
    if (!fin_) {
        fin_ = _kivp_new_body<KivpStructFileFinExtensionBody>(CLAZZ, __LINE__);
    }
    fin_->setFileInfo(fileSize);
    if (length != 0 && digest != nullptr) {
        fin_->setDigest(algorithm, length, digest);
    }
}

void KivpStructDataChunkSliceExtensionBundle::setFileOperation() {
    if (!fileOperation_) {
        fileOperation_ = _kivp_new_body<KivpStructFileOperationExtensionBody>(CLAZZ, __LINE__);
    }
}

uint32_t KivpStructDataChunkSliceExtensionBundle::_length() {
    uint32_t length = slice_._length();
    if (sourceInfo_) {
        length += sourceInfo_->_length();
    }
    if (fin_) {
        length += fin_->_length();
    }
    if (fileOperation_) {
        length += fileOperation_->_length();
    }
    return length;
}

void KivpStructDataChunkSliceExtensionBundle::_fix2send() {
    slice_._fix2send();
    if (sourceInfo_) {
        sourceInfo_->_fix2send();
    }
    if (fin_) {
        fin_->_fix2send();
    }
    if (fileOperation_) {
        fileOperation_->_fix2send();
    }
    KivpStructExtensionBodyChain::link({{KivpStructDataChunkSliceExtensionBody::ID_, &slice_},
                                        {KivpStructDataChunkSourceInfoExtensionBody::ID_, sourceInfo_.get()},
                                        {KivpStructFileFinExtensionBody::ID_, fin_.get()},
                                        {KivpStructFileOperationExtensionBody::ID_, fileOperation_.get()}},
                                       next_);
    last_ = &slice_;
    if (sourceInfo_) {
        last_ = sourceInfo_.get();
    }
    if (fin_) {
        last_ = fin_.get();
    }
    if (fileOperation_) {
        last_ = fileOperation_.get();
    }
}

void KivpStructDataChunkSliceExtensionBundle::s_send(filter::KivpMessageIOFilter* filter) {
    slice_.s_send(filter);
    if (sourceInfo_) {
        sourceInfo_->s_send(filter);
    }
    if (fin_) {
        fin_->s_send(filter);
    }
    if (fileOperation_) {
        fileOperation_->s_send(filter);
    }
}

size_t KivpStructDataChunkSliceExtensionBundle::s_recv(filter::KivpMessageIOFilter* filter) {
    size_t read = slice_.s_recv(filter);
    uint8_t id = slice_.getNextMessageBody();
    for (;;) {
        if (id == KivpStructFileOperationExtensionBody::ID_) {
            id = _kivp_recv_into(fileOperation_, filter, read, CLAZZ, __LINE__);
        } else if (id == KivpStructDataChunkSourceInfoExtensionBody::ID_) {
            id = _kivp_recv_into(sourceInfo_, filter, read, CLAZZ, __LINE__);
        } else if (id == KivpStructFileFinExtensionBody::ID_) {
            id = _kivp_recv_into(fin_, filter, read, CLAZZ, __LINE__);
        } else {
            // The next slice, the end, or something the message judges.
            break;
        }
    }
    next_ = id;
    return read;
}

}  // namespace _kiv::proto::msg::_struct::body
