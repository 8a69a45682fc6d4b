#pragma once
// The object packer: lists, dictionaries, numbers, texts, byte data and null as MessagePack
// (see TFMsgPackBuffer.h for the forms). Numbers are written by their type code, so a boolean is
// 0xd0 0x01, never 0xc3; any other object is written as the raw text of its description.

#include <optional>

#include "betasdk/JXObject.h"
#include "betasdk/TFMsgPackBuffer.h"

namespace mv::betasdk {

class TFMessagePack {
public:
    TFMessagePack() = default;
    ~TFMessagePack();
    TFMessagePack(const TFMessagePack&) = delete;
    TFMessagePack& operator=(const TFMessagePack&) = delete;

    // The packed bytes of an array or dictionary; nothing for a null object or when memory ran out.
    std::optional<mv::Data> convertArray(const JXRef& array);
    std::optional<mv::Data> convertDictionary(const JXRef& dictionary);

    void packObject(const JXRef& object);
    void packNSArray(const JXObject& array);
    void packNSDictionary(const JXObject& dictionary);
    void packNSNumber(const class JXNumber& number);
    void packNSString(const std::string& utf8);
    void packNSData(const mv::Data& bytes);
    void packNSNull();

private:
    std::optional<mv::Data> convert(const JXRef& object);
    void reserveContainer(uint64_t members);
    TFPackBuffer buffer_;
    unsigned depth_ = 0;
};

}  // namespace mv::betasdk
