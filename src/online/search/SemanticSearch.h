// The semantic colour search: a colour word goes to the Dyewell service, whose reply of
// reflectance curves becomes the closest colours of a guide. SemanticSearch runs one request and
// reports to its delegate; SMSearcher turns those reports into one completion block and keeps
// itself alive until then, so a caller starts a search with one call and forgets it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colormodel/CLLibrary.h"
#include "platform/network/URLConnection.h"

namespace mv {

// The service's address, overridable for a stand-in (README).
inline constexpr const char* SemanticSearchURLVariable = "MYVELTORA_SEARCH_URL";
inline constexpr const char* SemanticSearchDefaultURL = "http://dyewell.veltora.com/backend/api";

// (the searched text as given, the colours found; empty after any failure).
using SemanticSearchCompletionBlock = std::function<void(const std::string& text, const CLColorList& colors)>;

class SemanticSearch;

class SemanticSearchDelegate {
public:
    virtual ~SemanticSearchDelegate() = default;
    virtual void semanticSearchDidBegin(SemanticSearch& search) = 0;
    virtual void semanticSearchDidFindColors(SemanticSearch& search, const CLColorList& colors) = 0;
    virtual void semanticSearchFailedWithError(SemanticSearch& search, const Error& error) = 0;
};

class SemanticSearch : public URLConnectionDelegate, public std::enable_shared_from_this<SemanticSearch> {
public:
    static std::shared_ptr<SemanticSearch> create() { return std::shared_ptr<SemanticSearch>(new SemanticSearch()); }
    // Starts one search; the completion is called once on the main thread.
    static void searchForColorsWithString(const std::string& text, const std::shared_ptr<CLLibrary>& library,
                                          SemanticSearchCompletionBlock completion);
    ~SemanticSearch() override;

    // True when a request was started. NO while one runs (nothing changes then), and NO when
    // the request cannot be made: that search ends and reports no colours in a later turn.
    bool startSearchForString(const std::string& text);
    // Ends a running request, which reports no colours once; an idle search reports nothing.
    void cancel();

    bool isSearching() const { return isSearching_; }
    const std::shared_ptr<CLLibrary>& library() const { return library_; }
    void setLibrary(std::shared_ptr<CLLibrary> library) { library_ = std::move(library); }
    std::weak_ptr<SemanticSearchDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<SemanticSearchDelegate> delegate) { delegate_ = std::move(delegate); }

    // The escaping of the word placed into the request: percent-escapes of the URL kind, and
    // also "&" and "'", which a URL may hold but the XML body may not.
    static std::string escapedSearchText(const std::string& text);

private:
    SemanticSearch() = default;
    void connectionDidReceiveResponse(URLConnection&, const HTTPURLResponse&) override;
    void connectionDidReceiveData(URLConnection&, const std::string& chunk) override;
    void connectionDidFinishLoading(URLConnection&) override;
    void connectionDidFailWithError(URLConnection&, const Error&) override;
    void endRequest();
    void reportColors(const CLColorList& colors);

    std::optional<std::string> receivedData_;
    std::optional<HTTPURLResponse> httpResponse_;
    std::shared_ptr<URLConnection> connection_;
    bool isSearching_ = false;
    std::shared_ptr<CLLibrary> library_;
    std::optional<std::string> searchWord_;
    std::weak_ptr<SemanticSearchDelegate> delegate_;
};

class SMSearcher : public SemanticSearchDelegate, public std::enable_shared_from_this<SMSearcher> {
public:
    // Listed among the live searchers until 0.1 s after its completion block has run.
    static std::shared_ptr<SMSearcher> initWithName(const std::string& name, const std::shared_ptr<CLLibrary>& library,
                                                    SemanticSearchCompletionBlock completion);
    void start();
    static size_t liveSearcherCount();

private:
    SMSearcher() = default;
    void semanticSearchDidBegin(SemanticSearch&) override {}
    void semanticSearchDidFindColors(SemanticSearch&, const CLColorList& colors) override;
    void semanticSearchFailedWithError(SemanticSearch&, const Error&) override;
    void complete(const CLColorList& colors);

    SemanticSearchCompletionBlock completionBlock_;
    std::string name_;
    std::shared_ptr<SemanticSearch> search_;
};

}  // namespace mv
