/*
 * Turns a colour word into a POST request, gathers the reply and hands the colours parsed from it
 * to a delegate. SMSearcher is the delegate used by the one-call entry point: it sits in a static
 * list of strong references, because the search itself refers to its delegate only weakly. A
 * search holds one connection at a time, and endRequest puts it back to idle after success,
 * failure, cancelling or a request that could not be made. Neither the list nor the search state
 * is locked, so all of this belongs on one thread.
 */
#include "online/search/SemanticSearch.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "online/search/SemanticSearchReply.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URLEncoding.h"

namespace mv {

namespace {

// These strong references keep a searcher alive while its request runs. The address of the list
// also serves as the target of the delayed removal in complete.
std::vector<std::shared_ptr<SMSearcher>>& liveSearchers() {
    static std::vector<std::shared_ptr<SMSearcher>> searchers;
    return searchers;
}

std::optional<std::string> requestTemplate() {
    const auto path = pathForResource("semanticSearch", "txt");
    if (path.empty()) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The template is a format with one object placeholder: "%@" takes the word, "%%" is "%".
std::string formatTemplate(const std::string& format, const std::string& argument) {
    // One pass over the format, so percent signs inside the inserted word are not read as
    // placeholders: "<w>%@</w> 5%%" with "red%20wine" gives "<w>red%20wine</w> 5%". A lone "%" is
    // copied as it stands.
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == '@' || format[i + 1] == '%')) {
            out += format[i + 1] == '@' ? argument : "%";
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

}  // namespace

std::string SemanticSearch::escapedSearchText(const std::string& text) {
    // What a URL may carry as it is, less "&" and "'".
    return percentEncodedKeeping(text, "!$()*+,-./:;=?@_~#[]");
}

void SemanticSearch::searchForColorsWithString(const std::string& text, const std::shared_ptr<CLLibrary>& library,
                                               SemanticSearchCompletionBlock completion) {
    SMSearcher::initWithName(text, library, std::move(completion))->start();
}

SemanticSearch::~SemanticSearch() {
    if (connection_) connection_->cancel();
}

bool SemanticSearch::startSearchForString(const std::string& text) {
    if (isSearching_) return false;
    isSearching_ = true;
    searchWord_ = text;

    std::shared_ptr<URLConnection> connection;
    if (const auto format = requestTemplate()) {
        URLRequest request(serviceBaseURL(SemanticSearchURLVariable, SemanticSearchDefaultURL));
        request.httpMethod = "POST";
        request.cachePolicy = URLRequestCachePolicy::ReturnCacheDataElseLoad;
        request.httpBody = formatTemplate(*format, escapedSearchText(text));
        request.setValue("/backend/api/SemanticSearch", "Soapaction");
        request.setValue("text/xml", "Content-Type");
        request.setValue(std::to_string(request.httpBody.size()), "Content-Length");
        connection = URLConnection::connectionWithRequest(request, shared_from_this());
    }
    if (!connection) {
        // Nothing will ever answer: end now and report no colours, so that nobody waits for ever.
        endRequest();
        // Reporting waits for a later turn, so the caller has its false result before the delegate
        // hears anything. The weak pointer lets the search be destroyed in the meantime, and then
        // nothing is reported.
        std::weak_ptr<SemanticSearch> weak = shared_from_this();
        RunLoop::main().performAfterDelay(this, "reportNoColors", [weak] {
            if (auto self = weak.lock()) self->reportColors({});
        }, 0);
        return false;
    }
    connection_ = std::move(connection);
    if (auto delegate = delegate_.lock()) delegate->semanticSearchDidBegin(*this);
    return true;
}

void SemanticSearch::cancel() {
    // Read before endRequest clears the flag. The search is already idle when it reports here, so
    // the delegate may start a new one from inside the callback.
    const bool wasSearching = isSearching_;
    endRequest();
    if (wasSearching) reportColors({});
}

void SemanticSearch::endRequest() {
    searchWord_.reset();
    if (connection_) connection_->cancel();
    connection_.reset();
    httpResponse_.reset();
    receivedData_.reset();
    isSearching_ = false;
}

void SemanticSearch::reportColors(const CLColorList& colors) {
    if (auto delegate = delegate_.lock()) delegate->semanticSearchDidFindColors(*this, colors);
}

void SemanticSearch::connectionDidReceiveResponse(URLConnection&, const HTTPURLResponse& response) {
    httpResponse_ = response;
    // Each response head starts an empty body, so bytes gathered under an earlier head are
    // dropped. Chunks that come before any head are ignored.
    receivedData_ = std::string();
}

void SemanticSearch::connectionDidReceiveData(URLConnection&, const std::string& chunk) {
    if (receivedData_) receivedData_->append(chunk);
}

void SemanticSearch::connectionDidFinishLoading(URLConnection&) {
    // The delegate may drop the last outside reference during the report; this one keeps the
    // object valid for the endRequest that follows. The search still counts as running during the
    // report, so starting it again from there returns false.
    auto keep = shared_from_this();
    CLColorList colors;
    if (httpResponse_ && httpResponse_->statusCode == 200 && receivedData_)
        colors = ParseSemanticSearchResult(*receivedData_, library_);
    reportColors(colors);
    endRequest();
}

void SemanticSearch::connectionDidFailWithError(URLConnection&, const Error& error) {
    auto keep = shared_from_this();
    if (auto delegate = delegate_.lock()) delegate->semanticSearchFailedWithError(*this, error);
    endRequest();
}

std::shared_ptr<SMSearcher> SMSearcher::initWithName(const std::string& name,
                                                     const std::shared_ptr<CLLibrary>& library,
                                                     SemanticSearchCompletionBlock completion) {
    std::shared_ptr<SMSearcher> searcher(new SMSearcher());
    searcher->name_ = name;
    searcher->completionBlock_ = std::move(completion);
    searcher->search_ = SemanticSearch::create();
    searcher->search_->setLibrary(library);
    // Stored as a weak pointer: the searcher owns the search, and a strong reference back would
    // keep both alive for ever.
    searcher->search_->setDelegate(searcher);
    liveSearchers().push_back(searcher);
    return searcher;
}

void SMSearcher::start() {
    search_->startSearchForString(name_);
}

size_t SMSearcher::liveSearcherCount() {
    return liveSearchers().size();
}

void SMSearcher::semanticSearchDidFindColors(SemanticSearch&, const CLColorList& colors) {
    complete(colors);
}

void SMSearcher::semanticSearchFailedWithError(SemanticSearch&, const Error&) {
    complete({});
}

void SMSearcher::complete(const CLColorList& colors) {
    if (completionBlock_) completionBlock_(name_, colors);
    std::weak_ptr<SMSearcher> weak = shared_from_this();
    // Removal is delayed because this runs inside a callback of the search that the searcher owns,
    // and that search still has to finish its own method. Erasing goes by identity, so another
    // searcher with the same name stays listed.
    RunLoop::main().performAfterDelay(&liveSearchers(), "_remove:", [weak] {
        auto& list = liveSearchers();
        if (auto self = weak.lock()) list.erase(std::remove(list.begin(), list.end(), self), list.end());
    }, 0.1);
}

}  // namespace mv
