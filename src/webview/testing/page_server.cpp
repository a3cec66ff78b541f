/*
 * Answers HTTP requests from a fixed map on one background thread, which runs the socket handlers.
 * Each accepted connection starts its own read and the next accept, and a finished request head
 * leads to a single response. The map is filled before the thread starts and only read afterwards,
 * so it needs no lock. The handlers use a plain pointer to the state, so the destructor stops the
 * loop and joins the thread before that state is freed.
 */
#include "webview/testing/page_server.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <istream>
#include <thread>

namespace quorvane {

namespace asio = boost::asio;
using asio::ip::tcp;

struct PageServer::State {
  std::map<std::string, std::string> pages;
  asio::io_context context;
  // Port 0 lets the system pick a free port, which `port()` reads back.
  tcp::acceptor acceptor{context, tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
  std::thread thread;

  void accept() {
    acceptor.async_accept([this](boost::system::error_code error, tcp::socket socket) {
      if (error) return;
      answer(std::make_shared<Exchange>(std::move(socket)));
      accept();
    });
  }

  // The browser opens connections ahead of its requests, so each is read without waiting for the others.
  struct Exchange {
    explicit Exchange(tcp::socket connected) : socket(std::move(connected)) {}
    tcp::socket socket;
    asio::streambuf request;
    std::string response;
  };

  // The pending handler owns the exchange, so its buffers outlive the asynchronous calls; when the
  // last one lets go, the socket closes.
  void answer(const std::shared_ptr<Exchange>& exchange) {
    asio::async_read_until(exchange->socket, exchange->request, "\r\n\r\n",
                           [this, exchange](boost::system::error_code error, std::size_t) {
                             if (error) return;
                             std::istream head(&exchange->request);
                             std::string method;
                             std::string path;
                             head >> method >> path;
                             // The whole request target must match: "/a?x=1" does not find "/a".
                             const auto found = pages.find(path);
                             const std::string body = found == pages.end() ? "" : found->second;
                             exchange->response =
                                 std::string(found == pages.end() ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK") +
                                 "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
                             asio::async_write(exchange->socket, asio::buffer(exchange->response),
                                               [exchange](boost::system::error_code, std::size_t) {});
                           });
  }
};

PageServer::PageServer(std::map<std::string, std::string> pages) : state_(std::make_unique<State>()) {
  state_->pages = std::move(pages);
  // Must come before the thread starts, since `run()` returns at once when no work is pending.
  state_->accept();
  state_->thread = std::thread([state = state_.get()] { state->context.run(); });
}

PageServer::~PageServer() {
  state_->context.stop();
  state_->thread.join();
}

std::uint16_t PageServer::port() const { return state_->acceptor.local_endpoint().port(); }

}  // namespace quorvane
