/*
 * Serves the pages, the JSON answers and the event stream of the view over HTTP. The constructor
 * sets the limits and registers the routes, and bind has to run before serve, both to open the
 * socket and because the Host check needs the port it stores. A request first passes allowed, then
 * a route that parses its parameters, takes the latest publication from the feed or an answer
 * built from the database, and finishes in answer or refuse. An event stream instead holds one of
 * a limited number of slots and pushes publications until it ends.
 */
#include "stress_view/view_server.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "stress_view/bounded_task_queue.h"
#include "stress_view/history_pages.h"
#include "stress_view/request_head.h"
#include "stress_view/view_assets.h"

namespace {

// The page of now loads only its own script and style sheet; day pages
// carry their style inline and no script at all.
constexpr const char* kNowPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src "
    "'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
constexpr const char* kDayPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

// Every answer's, besides its Content-Security-Policy.
constexpr std::pair<const char*, const char*> kFixedHeaders[] = {
    {"X-Content-Type-Options", "nosniff"},
    {"Cache-Control", "no-store"},
    {"Referrer-Policy", "no-referrer"}};

// Sets only what is missing, because set_header adds a header and does not replace one. A refusal
// comes through here twice, first from refuse and then from the error handler, and would otherwise
// carry each header double.
void secure(httplib::Response& response, const char* policy = kNowPolicy) {
  if (!response.has_header("Content-Security-Policy")) {
    response.set_header("Content-Security-Policy", policy);
  }
  for (const auto& [name, value] : kFixedHeaders) {
    if (!response.has_header(name)) response.set_header(name, value);
  }
}

// The same headers as lines of a raw answer, for the refusals made before
// a request reaches the routes.
std::string refusalHeaders() {
  std::string lines = std::string("Content-Security-Policy: ") + kNowPolicy + "\r\n";
  for (const auto& [name, value] : kFixedHeaders) {
    lines += std::string(name) + ": " + value + "\r\n";
  }
  return lines;
}

// As the library's own options, without SO_REUSEPORT: with it a second view
// on the same address and port would start and take part of the first one's
// connections.
void listenOptions(socket_t socket) {
  int yes = 1;
  // Lets a restarted view bind while connections of the previous run are still in TIME_WAIT.
  setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void answer(httplib::Response& response, int status, const std::string& body,
            const char* type = "text/plain; charset=utf-8", const char* policy = kNowPolicy) {
  response.status = status;
  response.set_content(body, type);
  secure(response, policy);
}

// The added line end keeps the body from ever being empty, so the error handler leaves the reason
// as it is.
void refuse(httplib::Response& response, int status, const std::string& reason) {
  answer(response, status, reason + "\n");
}

SQueryParams paramsOf(const httplib::Request& request) {
  return SQueryParams(request.params.begin(), request.params.end());
}

}  // namespace

CViewServer::CViewServer(std::string databasePath, SListenAddress listen, CLiveFeed& feed)
    : databasePath_(std::move(databasePath)),
      listen_(std::move(listen)),
      feed_(feed),
      server_(refusalHeaders()) {
  // The library calls this when it starts to listen and deletes the queue itself, hence the plain
  // new.
  server_.new_task_queue = [] {
    return new CBoundedTaskQueue(kRequestWorkers, kMaxStreams, kWaitingConnections);
  };
  server_.set_socket_options(listenOptions);
  server_.set_read_timeout(kIoTimeoutSeconds, 0);
  server_.set_write_timeout(kIoTimeoutSeconds, 0);
  // An idle kept-alive connection occupies a worker, so it is dropped after this wait, and after
  // 100 requests in any case.
  server_.set_keep_alive_timeout(kIoTimeoutSeconds);
  server_.set_keep_alive_max_count(100);
  server_.set_payload_max_length(0);
  addRoutes();
}

// Runs ahead of the routes. True lets routing go on; false means that the response already holds
// the refusal. The port compared is the one bind stored, so with port 0 it is the port the system
// chose.
bool CViewServer::allowed(const httplib::Request& request, httplib::Response& response) const {
  if (request.method != "GET" && request.method != "HEAD") {
    response.set_header("Allow", "GET, HEAD");
    refuse(response, 405, "only GET and HEAD");
    return false;
  }
  // Exactly one Host header is accepted: get_header_value reads a single one, so a second would go
  // unchecked.
  if (request.get_header_value_count("Host") != 1 ||
      !hostAllowed(request.get_header_value("Host"), listen_, port_)) {
    refuse(response, 421, "the Host header does not name this server");
    return false;
  }
  // By the header: the body itself is never read (the connection closes).
  for (const auto& [name, value] : request.headers) {
    if (announcesBody(name, value)) {
      refuse(response, 400, "a request to the view has no body");
      return false;
    }
  }
  return true;
}

void CViewServer::addRoutes() {
  server_.set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) {
        // Handled ends the request with the response that allowed filled in; Unhandled passes it
        // on to the routes.
        return allowed(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                          : httplib::Server::HandlerResponse::Handled;
      });
  // The library calls this for a status of 400 or more. A body set by refuse stays; an unknown
  // path arrives with an empty one and gets a short text.
  server_.set_error_handler([](const httplib::Request&, httplib::Response& response) {
    if (response.body.empty()) {
      response.set_content(response.status == 404 ? "not found\n" : "refused\n",
                           "text/plain; charset=utf-8");
    }
    secure(response);
  });
  server_.set_exception_handler(
      [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        // The exception's own text is not passed on to the client.
        refuse(response, 500, "internal error");
      });

  server_.Get("/", [this](const httplib::Request& request, httplib::Response& response) {
    std::string reason;
    if (!parseNoParams(paramsOf(request), reason)) return refuse(response, 400, reason);
    // Taken once, so that all parts of the page come from the same publication.
    const SPublication now = feed_.current();
    answer(response, 200, renderNowPage(*now.nowHtml, *now.chartsHtml, now.newestDay, now.wallNow),
           "text/html; charset=utf-8");
  });
  server_.Get("/view.css", [](const httplib::Request&, httplib::Response& response) {
    answer(response, 200, viewStyleSheet(), "text/css; charset=utf-8");
  });
  server_.Get("/view.js", [](const httplib::Request&, httplib::Response& response) {
    answer(response, 200, kViewScript, "text/javascript; charset=utf-8");
  });
  server_.Get("/api/now", [this](const httplib::Request& request, httplib::Response& response) {
    std::string reason;
    if (!parseNoParams(paramsOf(request), reason)) return refuse(response, 400, reason);
    // The temporary publication lives until the end of the full expression, which is after
    // set_content has copied the body.
    answer(response, 200, *feed_.current().nowJson, "application/json");
  });
  server_.Get("/api/series", [this](const httplib::Request& request, httplib::Response& response) {
    SSeriesQuery query;
    std::string reason;
    if (!parseSeriesQuery(paramsOf(request), query, reason)) return refuse(response, 400, reason);
    const SHistoryAnswer result = seriesJson(databasePath_, query);
    // With a status other than 200 the body holds the reason, not JSON.
    if (result.status != 200) return refuse(response, result.status, result.body);
    answer(response, 200, result.body, "application/json");
  });
  server_.Get("/api/events", [this](const httplib::Request& request, httplib::Response& response) {
    std::optional<SLocalDay> day;
    std::string reason;
    if (!parseEventsQuery(paramsOf(request), day, reason)) return refuse(response, 400, reason);
    // Without a day: the newest record's, as on the page of now (the
    // plant's today), or the clock's while there is no record.
    if (!day) day = parseDayText(feed_.current().newestDay);
    if (!day) day = localDayOf(static_cast<std::int64_t>(std::time(nullptr)));
    if (!day) return refuse(response, 503, "the local day of now cannot be told");
    const SHistoryAnswer result = eventsJson(databasePath_, *day);
    if (result.status != 200) return refuse(response, result.status, result.body);
    answer(response, 200, result.body, "application/json");
  });
  // The pattern takes any text without a slash, even an empty one, and leaves the check to
  // parseDayText. A path such as /day/a/b matches no route and becomes a 404.
  server_.Get(R"(/day/([^/]*))",
              [this](const httplib::Request& request, httplib::Response& response) {
                std::string reason;
                if (!parseNoParams(paramsOf(request), reason)) return refuse(response, 400, reason);
                const auto day = parseDayText(request.matches[1].str());
                if (!day) return refuse(response, 400, "not a day (YYYY-MM-DD)");
                const SHistoryAnswer result = dayPage(databasePath_, *day);
                if (result.status != 200) return refuse(response, result.status, result.body);
                answer(response, 200, result.body, "text/html; charset=utf-8", kDayPolicy);
              });
  server_.Get("/api/stream", [this](const httplib::Request& request, httplib::Response& response) {
    std::string reason;
    if (!parseNoParams(paramsOf(request), reason)) return refuse(response, 400, reason);
    streamEvents(response);
  });
}

void CViewServer::streamEvents(httplib::Response& response) {
  // The slot is taken before the check, so two threads cannot both get the last one. fetch_add
  // returns the count before the call: with 64 slots the 64th stream sees 63 and goes on, the 65th
  // sees 64 and gives its slot back.
  if (streams_.fetch_add(1) >= kMaxStreams) {
    streams_.fetch_sub(1);
    return refuse(response, 503, "too many open streams");
  }
  // Called only for an accepted stream, whose worker stays busy as long as the stream lasts.
  CBoundedTaskQueue::leavePagePool();
  secure(response);
  struct SCursor {
    std::uint64_t sequence = 0;
    std::uint64_t charts = 0;
  };
  // The provider is called again and again and is stored as a copyable function, so its position
  // lives in a shared object. It starts at 0, before anything was sent.
  auto cursor = std::make_shared<SCursor>();
  // The last function passed here runs once when the response is released, even if the provider
  // never ran, as for HEAD. It alone frees the slot of an accepted stream.
  response.set_chunked_content_provider(
      "text/event-stream",
      [this, cursor](std::size_t, httplib::DataSink& sink) {
        SPublication publication;
        if (!feed_.waitNewer(cursor->sequence, std::chrono::seconds(15), publication)) {
          // Ends the chunked body properly; returning false would count as a failed write.
          sink.done();
          return true;
        }
        // An unchanged sequence means that the wait ended without news. The line sent then starts
        // with a colon, which makes it a comment in an event stream: the page gets no event from
        // it and does not count it as a message.
        if (publication.sequence == cursor->sequence) {
          static const std::string kStillHere = ": still here\n\n";  // keeps the connection open
          return sink.write(kStillHere.data(), kStillHere.size());
        }
        // The shared events as they are: a stream costs no copy of them.
        const std::string& now = *publication.nowEvent;
        if (!sink.write(now.data(), now.size())) return false;
        // Moved on only after the write succeeded.
        cursor->sequence = publication.sequence;
        // Charts go out only when they changed. If publications 5, 6 and 7 have chartsSequence 5,
        // 5 and 7, the charts are sent with 5 and 7.
        if (publication.chartsSequence > cursor->charts) {
          cursor->charts = publication.chartsSequence;
          const std::string& charts = *publication.chartsEvent;
          return sink.write(charts.data(), charts.size());
        }
        return true;
      },
      [this](bool) { streams_.fetch_sub(1); });
}

int CViewServer::bind(std::string& error) {
  // Cleared so that an error left by an earlier call is not reported as the reason here.
  errno = 0;
  if (listen_.port == 0) {
    port_ = server_.bind_to_any_port(listen_.host);
  } else {
    port_ = server_.bind_to_port(listen_.host, listen_.port) ? listen_.port : -1;
  }
  if (port_ < 0) {
    const int failure = errno;
    error = "cannot listen on the address: " + (failure == EADDRINUSE
                                                    ? std::string("address already in use")
                                                    : std::string(std::strerror(failure)));
  }
  return port_;
}

// Blocks the calling thread, so stop has to come from another one.
bool CViewServer::serve() { return server_.listen_after_bind(); }

void CViewServer::stop() { server_.stop(); }
