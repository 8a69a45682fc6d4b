#pragma once
// Loads the request bodies the network layer left in the cache folder (named "<endpoint>-<n>"
// plus the reader's extension) so that its timer can send them again. The msgpack reader passes
// every body on unchanged; the JSON reader merges the bodies that share bundle and device
// information into one body per pass.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "betasdk/JXObject.h"

namespace mv::betasdk {

class TFDeserializer {
public:
    TFDeserializer();  // the SDK's cache folder
    explicit TFDeserializer(std::filesystem::path path);
    virtual ~TFDeserializer() = default;

    // Whether the number in a stored body's name belongs to a request still queued; such a body
    // is left alone. The network layer sets it; by default nothing is in use.
    void setHashInUse(std::function<bool(uint32_t)> hashInUse) { hashInUse_ = std::move(hashInUse); }

    bool getData();
    bool getEventData();
    bool getAnswerData();
    bool getEventDataPaths();
    bool getAnswerDataPaths();
    std::optional<std::vector<std::filesystem::path>> getFilePaths(const std::string& endpointURL) const;
    std::optional<std::vector<mv::Data>> getDataFromPaths(std::vector<std::filesystem::path> paths,
                                                          const std::string& key);

    // The body as a dictionary to merge, or nothing to pass it on unchanged.
    virtual JXRef deserialize(const mv::Data& bytes) = 0;
    virtual std::optional<mv::Data> serialize(const JXRef& dictionary) = 0;
    virtual const char* fileExtension() const = 0;

    const std::filesystem::path& path() const { return path_; }
    const std::vector<mv::Data>& eventDataArray() const { return eventDataArray_; }
    const std::vector<mv::Data>& answerDataArray() const { return answerDataArray_; }
    const std::vector<std::filesystem::path>& eventDataPaths() const { return eventDataPaths_; }
    const std::vector<std::filesystem::path>& answerDataPaths() const { return answerDataPaths_; }

private:
    std::filesystem::path path_;
    std::function<bool(uint32_t)> hashInUse_;
    std::vector<mv::Data> eventDataArray_;
    std::vector<mv::Data> answerDataArray_;
    std::vector<std::filesystem::path> eventDataPaths_;
    std::vector<std::filesystem::path> answerDataPaths_;
};

class TFMsgPackDeserializer final : public TFDeserializer {
public:
    using TFDeserializer::TFDeserializer;
    JXRef deserialize(const mv::Data&) override { return nullptr; }
    std::optional<mv::Data> serialize(const JXRef&) override { return std::nullopt; }
    const char* fileExtension() const override { return ".mpack"; }
};

class TFJSONDeserializer final : public TFDeserializer {
public:
    using TFDeserializer::TFDeserializer;
    JXRef deserialize(const mv::Data& bytes) override;
    // Encoded with non-ASCII escapes; unsupported objects through customSerializations.
    std::optional<mv::Data> serialize(const JXRef& dictionary) override;
    const char* fileExtension() const override { return ".json"; }
    // Dates become their seconds since 1970, anything else its description.
    static JXRef customSerializations(const JXRef& object);
};

}  // namespace mv::betasdk
