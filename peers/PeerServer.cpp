/*
 * Runs several HTTP and HTTPS listeners whose catch-all routes lead into one handle() method.
 * There a request is copied, matched to an endpoint, numbered and recorded, and the endpoint's
 * answer then passes through the fault script, which can change, delay or drop it. Listener
 * threads, handlers and callers share the endpoints, counters, listener list and stop flag under
 * one mutex, which is released before endpoint handlers run and before threads are joined. start()
 * must run before requests can arrive or authority() is used.
 */
#include "PeerServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <thread>

namespace peers {

// Held by unique_ptr so that its address stays fixed while the vector grows, because the route
// handler and the thread keep a raw pointer to it. The thread must be joined before this is
// destroyed, or std::thread ends the process.
struct PeerServer::Listener {
    std::string name;
    std::string scheme;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
};

namespace {

std::string nowText() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder keeps the part below one second: 1234567 ms since the epoch gives 567, and the
    // text is "1970-01-01T00:20:34.567Z".
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
    return text;
}

// Ports are stored in network byte order, hence ntohs. Other address families, such as Unix
// sockets, give -1, which matches no real port.
int portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return -1;
}

// Cuts the connection a request came on, without any answer: the socket of this process whose
// local and remote ports are the request's is shut down (the server then fails to answer and
// closes it as usual, so no descriptor is closed behind its back).
void dropConnection(const httplib::Request& request) {
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return;
    while (dirent* entry = ::readdir(fds)) {
        char* end = nullptr;
        long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which are not descriptor numbers.
        if (end == entry->d_name || *end != '\0') continue;
        sockaddr_storage local{}, remote{};
        socklen_t localLength = sizeof local, remoteLength = sizeof remote;
        if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localLength) != 0) continue;
        // Fails for listening sockets, which have no peer, just as getsockname() above fails for
        // plain files and for the directory being read.
        if (::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&remote), &remoteLength) != 0) continue;
        // Both ports are needed. Connections of one listener share the local port, and a client in
        // this same process owns a socket with the two swapped: with a server on 8080 and a client
        // on 50000, only the server's end has local 8080 and remote 50000.
        if (portOf(local) == request.local_port && portOf(remote) == request.remote_port) {
            ::shutdown(static_cast<int>(fd), SHUT_RDWR);
            break;
        }
    }
    ::closedir(fds);
}

// httplib runs the callback while constructing the server. Returning false there leaves the server
// invalid, which is_valid() reports below and which becomes an exception.
std::unique_ptr<httplib::Server> tlsServer(const PeerIdentity& identity) {
    auto server = std::make_unique<httplib::SSLServer>([identity](SSL_CTX& context) {
        if (SSL_CTX_use_certificate(&context, identity.certificate.get()) != 1) return false;
        if (SSL_CTX_use_PrivateKey(&context, identity.key.get()) != 1) return false;
        // The add1 form takes its own reference to each issuer, so the identity keeps its own. The
        // chain is sent to clients along with the server's certificate.
        for (const auto& issuer : identity.chain)
            if (SSL_CTX_add1_chain_cert(&context, issuer.get()) != 1) return false;
        // Confirms that the private key belongs to the certificate loaded above.
        return SSL_CTX_check_private_key(&context) == 1;
    });
    if (!server->is_valid()) throw std::runtime_error("peers: TLS set-up failed");
    return server;
}

}  // namespace

// record_ and faults_ take their paths from options_, which works because options_ is declared,
// and so initialized, before them.
PeerServer::PeerServer(Options options)
    : options_(std::move(options)),
      record_(options_.folder / "requests.jsonl"),
      faults_(options_.folder / "peers.json") {}

// Handlers running on the listener threads use this object's members, so the threads have to be
// joined before those members go away.
PeerServer::~PeerServer() {
    stop();
}

void PeerServer::addEndpoint(PeerEndpoint endpoint) {
    std::lock_guard<std::mutex> guard(mutex_);
    endpoints_.push_back(std::move(endpoint));
}

void PeerServer::start() {
    // A client that goes away while we answer must not end this process.
    std::signal(SIGPIPE, SIG_IGN);
    // record_ opens its file inside this folder on each request and does not create the folder
    // itself, so it has to exist before any listener accepts.
    std::filesystem::create_directories(options_.folder);
    // authority_ is null until this line, and the TLS listeners below take their identities from
    // it.
    authority_ = PeerCertificateAuthority::openOrCreate(options_.folder);

    struct Plan {
        const char* name;
        const char* scheme;
        std::optional<PeerServerCertificate> certificate;
        int port;
    };
    // A plan without a certificate becomes a plain HTTP server, and port 0 asks for any free port.
    const Plan plans[] = {
        {kHttp, "http", std::nullopt, options_.httpPort},
        {kHttps, "https", PeerServerCertificate::Issued, options_.httpsPort},
        {kHttpsSelfSigned, "https", PeerServerCertificate::SelfSigned, 0},
        {kHttpsReissued, "https", PeerServerCertificate::Reissued, 0},
        {kHttpsNewKey, "https", PeerServerCertificate::NewKey, 0},
    };
    for (const Plan& plan : plans) {
        auto listener = std::make_unique<Listener>();
        listener->name = plan.name;
        listener->scheme = plan.scheme;
        listener->server = plan.certificate ? tlsServer(authority_->serverIdentity(*plan.certificate))
                                            : std::make_unique<httplib::Server>();
        // Each listener has four workers. A scripted delay blocks the worker that serves the
        // request, so four delayed requests occupy a listener fully.
        listener->server->new_task_queue = [] { return new httplib::ThreadPool(4); };
        Listener* raw = listener.get();
        auto handler = [this, raw](const httplib::Request& request, httplib::Response& response) {
            handle(*raw, &request, &response);
        };
        // Routing is left to handle(), which looks endpoints up for each request, so addEndpoint()
        // also works after start().
        const char* any = ".*";
        listener->server->Get(any, handler);
        listener->server->Post(any, handler);
        listener->server->Put(any, handler);
        listener->server->Patch(any, handler);
        listener->server->Delete(any, handler);
        listener->server->Options(any, handler);
        // Binding happens before the thread starts, so the port is known and a port already taken
        // is reported here as an exception. Both failed cases give -1. Listeners started earlier
        // in the loop stay in listeners_ for stop() to end.
        listener->port = plan.port ? (listener->server->bind_to_port(options_.host, plan.port) ? plan.port : -1)
                                   : listener->server->bind_to_any_port(options_.host);
        if (listener->port <= 0)
            throw std::runtime_error(std::string("peers: cannot listen for ") + plan.name + " on " + options_.host);
        listener->thread = std::thread([raw] { raw->server->listen_after_bind(); });
        // stop() only stops a server whose accept loop runs: wait for it.
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!raw->server->is_running() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard<std::mutex> guard(mutex_);
        listeners_.push_back(std::move(listener));
    }
}

// Can be called repeatedly, since a later call finds the list empty. stopped_ is not set back, so
// from then on any scripted delay ends at once.
void PeerServer::stop() {
    std::vector<std::unique_ptr<Listener>> listeners;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopped_ = true;
        // The list is moved out so that the joins below run without mutex_. handle() locks mutex_,
        // and joining while holding it would deadlock with a request in progress.
        listeners.swap(listeners_);
    }
    // Wakes delayed requests before the joins, which would otherwise last as long as the longest
    // scripted delay.
    stopping_.notify_all();
    for (auto& listener : listeners) listener->server->stop();
    for (auto& listener : listeners)
        if (listener->thread.joinable()) listener->thread.join();
}

// True when the full time passed, false as soon as stop() is called or if it already was.
// wait_for() gives up mutex_ while sleeping, so other requests go on.
bool PeerServer::waitUnlessStopped(double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !stopping_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopped_; });
}

int PeerServer::port(const std::string& listener) const {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const auto& entry : listeners_)
        if (entry->name == listener) return entry->port;
    return 0;
}

// An unknown listener name gives an "https" address with port 0, because port() returns 0 for it.
std::string PeerServer::baseURL(const std::string& listener, const std::string& host) const {
    std::string scheme = listener == kHttp ? "http" : "https";
    return scheme + "://" + host + ":" + std::to_string(port(listener));
}

std::vector<std::string> PeerServer::listeners() const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<std::string> names;
    for (const auto& entry : listeners_) names.push_back(entry->name);
    return names;
}

// The pointers are the httplib request and response passed by the route handler in start(). They
// are void in the header, which therefore does not need httplib. Runs on several worker threads at
// once.
void PeerServer::handle(const Listener& listener, const void* rawRequest, void* rawResponse) {
    const auto& request = *static_cast<const httplib::Request*>(rawRequest);
    auto& response = *static_cast<httplib::Response*>(rawResponse);

    PeerRequest received;
    received.time = nowText();
    received.scheme = listener.scheme;
    received.listener = listener.name;
    received.method = request.method;
    received.path = request.path;
    received.target = request.target;
    // httplib puts these four connection details among the headers itself, so they are left out of
    // what the client sent.
    for (const auto& [name, value] : request.headers)
        if (name != "REMOTE_ADDR" && name != "REMOTE_PORT" && name != "LOCAL_ADDR" && name != "LOCAL_PORT")
            received.headers.emplace_back(name, value);
    received.body = request.body;

    std::function<PeerAnswer(const PeerRequest&)> handler;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const auto& endpoint : endpoints_)
            if (endpoint.method == request.method && endpoint.path == request.path) {
                received.endpoint = endpoint.name;
                // Copied so that it can be called after the lock is released. A handler may then
                // take its time, or call methods of this server that lock mutex_.
                handler = endpoint.handler;
                break;
            }
        // The first request of an endpoint gets 1, the next 2. Requests that match no endpoint
        // share one counter under the empty name.
        received.requestNumber = ++requestCounts_[received.endpoint];
    }
    // Recorded before it is answered, so a test can see a request whose answer is still delayed or
    // will be dropped.
    record_.add(received);

    PeerAnswer own;
    if (handler) {
        own = handler(received);
    } else {
        // An endpoint registered with an empty handler gets this answer too, but the fault script
        // can still change it. Requests without an endpoint bypass the script.
        own.status = 404;
        own.contentType = "text/plain";
        own.body = "no such service\n";
    }
    PeerAnswer answer = received.endpoint.empty() ? own : faults_.answerFor(received.endpoint, received.requestNumber, own);

    // The delay comes before the drop check, so an answer with both waits first and is then cut. A
    // delay ended by stop() cuts the connection instead of answering.
    if (answer.delaySeconds && *answer.delaySeconds > 0 && !waitUnlessStopped(*answer.delaySeconds)) {
        dropConnection(request);
        return;
    }
    if (answer.drop) {
        dropConnection(request);
        return;
    }
    // Fields the answer leaves unset fall back to status 200, an empty body and "text/plain".
    response.status = answer.status.value_or(200);
    if (answer.location) response.set_header("Location", *answer.location);
    response.set_content(answer.body.value_or(""), answer.contentType.value_or("text/plain").c_str());
}

}  // namespace peers
