// The request frame and the account operations.
#include "service/service_worker.h"

#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "platform/http_client.h"
#include "service/operation_request.h"
#include "service/record_columns.h"
#include "service/service_reply.h"
#include "service/service_request.h"

namespace spire {
namespace {

// Moves the background requests on once per frame.
class ServiceRequestPump final : public EngineSystem {
  public:
    // Http() is asked anew each frame, so the pump follows a client that Configure has replaced.
    void AfterUpdate(float) override { ServiceWorker::Http().Service(); }
};

platform::HttpOptions HttpOptionsOf(const ServiceSettings& settings) {
    platform::HttpOptions options;
    options.timeoutSeconds = settings.timeoutSeconds;
    options.maxBodyBytes = settings.maxReplyBytes;
    options.maxBackgroundRequests = settings.maxBackgroundRequests;
    return options;
}

// Null until Configure or the first Http() call fills it; a function-local static exists on first
// use whatever the order of static initialization.
std::unique_ptr<platform::HttpClient>& HttpInstance() {
    static std::unique_ptr<platform::HttpClient> http;
    return http;
}

// The session ticket; memory only.
std::string& SessionTicket() {
    static std::string ticket;
    return ticket;
}

// The header lines of a request: the session when there is one.
platform::HttpHeaders SessionHeaders() {
    // An empty ticket means no session, here as in HasSession, and the request then carries no
    // Authorization line.
    const std::string& ticket = SessionTicket();
    if (ticket.empty()) return {};
    return {"Authorization: Bearer " + ticket};
}

}  // namespace

std::string ServiceWorker::ServiceAddress;
std::string ServiceWorker::ServiceUserName;
std::string ServiceWorker::ServicePassword;

void ServiceWorker::Configure(const ServiceSettings& settings) {
    ServiceAddress = settings.address;
    ServiceUserName = settings.userName;
    ServicePassword = settings.password;
    // The new client is built before the old one is destroyed; references from earlier Http()
    // calls are invalid afterwards.
    HttpInstance() = std::make_unique<platform::HttpClient>(HttpOptionsOf(settings));
    EndSession();
}

void ServiceWorker::SetSessionTicket(std::string ticket) {
    SessionTicket() = std::move(ticket);
}

bool ServiceWorker::HasSession() {
    return !SessionTicket().empty();
}

void ServiceWorker::EndSession() {
    SessionTicket().clear();
}

// Without Configure, a client is made with the default limits: 10 seconds, 16 MiB a reply and 256
// background requests. The reference holds only until the next Configure.
platform::HttpClient& ServiceWorker::Http() {
    auto& http = HttpInstance();
    if (!http) http = std::make_unique<platform::HttpClient>(HttpOptionsOf(ServiceSettings{}));
    return *http;
}

std::string ServiceWorker::URLFixer(std::string_view data) {
    return service_request::URLFixer(data);
}

std::string ServiceWorker::GetInnerXML(std::string_view XML, std::string_view Search) {
    return std::string(service_reply::InnerXML(XML, Search));
}

// The result contains ServicePassword, so keep it out of the log.
std::string ServiceWorker::RequestURL(std::string_view procedure, std::string_view parameters) {
    return service_request::RequestURL(ServiceAddress, ServiceUserName, ServicePassword, procedure,
                                       parameters);
}

// A failed request still reads as the empty reply; the log says why, never with the password.
std::string ServiceWorker::Fetch(std::string_view procedure, std::string_view parameters) {
    platform::HttpResponse response =
        Http().Request(RequestURL(procedure, parameters), SessionHeaders());
    // The body is a member, which a plain return would copy; the move spares that for a large
    // reply.
    if (response.ok) return std::move(response.body);
    if (response.status == 0)
        Debug::LogWarning("game service unreachable at " + ServiceAddress + ": " + response.error);
    else if (response.status == 401)
        Debug::LogWarning("game service refused the application's credentials");
    else if (response.status == 403)
        Debug::LogWarning("game service: " + std::string(procedure) + " refused for this player (" +
                          (HasSession() ? "session" : "no session") + ")");
    else
        Debug::LogWarning("game service: " + std::string(procedure) + " failed: " + response.error);
    // Empty text cuts into no rows, so LoginToGame, for one, returns no records and keeps the
    // session it had.
    return {};
}

std::string ServiceWorker::Fetch(const OperationRequest& request) {
    return Fetch(request.procedure, request.parameters);
}

void ServiceWorker::Send(const OperationRequest& request) {
    Send(request.procedure, request.parameters);
}

void ServiceWorker::Send(std::string_view procedure, std::string_view parameters) {
    if (Engine::HasCurrent()) {
        Engine& engine = Engine::Current();
        // The pump goes in at most once per engine; later calls find it there.
        if (!engine.GetSystem<ServiceRequestPump>())
            engine.InstallSystem(std::make_unique<ServiceRequestPump>());
    }
    // A refused request is dropped, neither queued nor retried; the log line is its only trace, as
    // Send returns nothing.
    if (!Http().StartGet(RequestURL(procedure, parameters), SessionHeaders()))
        Debug::LogWarning("game service: " + std::string(procedure) +
                          " not sent: too many requests in flight");
}

ServiceWorker::GetGameDefault_Return ServiceWorker::GetGameDefault() {
    // The last row wins.
    auto records = ReadRows<GetGameDefault_Return>(Fetch(Request<"GetGameDefault">()));
    // With no rows back() would be undefined, so an empty record stands in; its Status is "",
    // which differs from the "x" that means open.
    return records.empty() ? GetGameDefault_Return{} : std::move(records.back());
}

std::vector<ServiceWorker::CreateAccount_Return> ServiceWorker::CreateAccount(
    std::string_view email, std::string_view username, std::string_view password) {
    return ReadRows<CreateAccount_Return>(
        Fetch(Request<"CreateAccount">(email, username, password)));
}

// RefreshRecord logs in through here as well, so a refresh can also renew the session.
std::vector<ServiceWorker::LoginToGame_Return> ServiceWorker::LoginToGame(
    std::string_view username, std::string_view password) {
    // Kept in a named variable because the rows cut from it are views into it.
    const std::string reply = Fetch(Request<"LoginToGame">(username, password));
    std::vector<LoginToGame_Return> records;
    for (std::string_view row : service_reply::CutTables(reply)) {
        LoginToGame_Return& r = records.emplace_back();
        ReadRow(row, r);
        r.RoomTicket = service_reply::ReadText(row, "RoomTicket");
    }
    // Every login reply renews the session; a failed login leaves the one there was.
    for (const LoginToGame_Return& r : records) {
        // The first non-empty ticket wins: with "", "A" and "B" the session becomes "A". It is
        // copied, so the returned record keeps its own. This runs only after the whole reply was
        // read, so an exception in the loop above leaves the old session in place.
        if (!r.RoomTicket.empty()) {
            SetSessionTicket(r.RoomTicket);
            break;
        }
    }
    return records;
}

}  // namespace spire
