#include "fake_cloud.h"

#include "test_server.h"

namespace pos::test {

std::string FakeCloud::Recorded::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? std::string() : it->second;
}

void EventFeed::Send(std::string bytes) {
  std::lock_guard l(mu_);
  queue_.push_back(std::move(bytes));
  cv_.notify_all();
}

void EventFeed::End() {
  std::lock_guard l(mu_);
  ended_ = true;
  cv_.notify_all();
}

void EventFeed::Break() {
  std::lock_guard l(mu_);
  broken_ = true;
  cv_.notify_all();
}

bool EventFeed::WaitOpened(std::chrono::milliseconds timeout) const {
  std::unique_lock l(mu_);
  return cv_.wait_for(l, timeout, [&] { return opened_; });
}

bool EventFeed::WaitReceiverGone(std::chrono::milliseconds timeout) const {
  std::unique_lock l(mu_);
  return cv_.wait_for(l, timeout, [&] { return receiverGone_; });
}

bool EventFeed::Pump(httplib::DataSink& sink) {
  std::unique_lock l(mu_);
  cv_.wait_for(l, std::chrono::milliseconds(50), [&] { return !queue_.empty() || ended_ || broken_; });
  auto gone = [&] {
    receiverGone_ = true;
    cv_.notify_all();
    return false;
  };
  if (!queue_.empty()) {
    std::string bytes = std::move(queue_.front());
    queue_.pop_front();
    return sink.write(bytes.data(), bytes.size()) ? true : gone();
  }
  if (broken_) return false;
  if (ended_) {
    sink.done();
    return true;
  }
  // Nothing to send: return now and then so that a receiver that left is noticed
  // and the server can stop.
  return sink.is_writable() ? true : gone();
}

FakeCloud::FakeCloud() {
  // Streamed answers hold a worker each for as long as they stay open.
  svr_.new_task_queue = [] { return new httplib::ThreadPool(64); };
  auto h = [this](const httplib::Request& req, httplib::Response& res) { Serve(req, res); };
  svr_.Get(".*", h);
  svr_.Post(".*", h);
  svr_.Put(".*", h);
  svr_.Patch(".*", h);
  svr_.Delete(".*", h);
  port_ = svr_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { svr_.listen_after_bind(); });
  while (!svr_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

FakeCloud::~FakeCloud() {
  svr_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeCloud::BaseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }

void FakeCloud::SetAccount(int64_t licenseId, Json record) {
  std::lock_guard l(mu_);
  accounts_[licenseId] = std::move(record);
}

void FakeCloud::SetNextDeviceToken(std::string token, std::string expiresAt) {
  std::lock_guard l(mu_);
  nextToken_ = std::move(token);
  nextExpiry_ = std::move(expiresAt);
}

void FakeCloud::Script(const std::string& method, const std::string& path, std::vector<Answer> answers) {
  std::lock_guard l(mu_);
  auto& q = scripts_[method + " " + path];
  for (auto& a : answers) q.push_back(std::move(a));
}

void FakeCloud::Handle(const std::string& method, const std::string& path, Answer answer) {
  std::lock_guard l(mu_);
  fixed_[method + " " + path] = std::move(answer);
}

void FakeCloud::AcceptDeviceToken(std::string token) {
  std::lock_guard l(mu_);
  deviceTokens_.push_back(std::move(token));
}

std::vector<FakeCloud::Json> FakeCloud::SalesReports() const {
  std::lock_guard l(mu_);
  return salesReports_;
}

std::vector<FakeCloud::Recorded> FakeCloud::Requests() const {
  std::lock_guard l(mu_);
  return requests_;
}

int FakeCloud::Count(const std::string& method, const std::string& path) const {
  std::lock_guard l(mu_);
  int n = 0;
  for (const auto& r : requests_) n += (r.method == method && r.path == path) ? 1 : 0;
  return n;
}

void FakeCloud::ClearRequests() {
  std::lock_guard l(mu_);
  requests_.clear();
}

void FakeCloud::Serve(const httplib::Request& req, httplib::Response& res) {
  Answer answer;
  bool have = false;
  {
    std::lock_guard l(mu_);
    requests_.push_back({req.method, req.path, req.body, req.headers, req.target});
    std::string key = req.method + " " + req.path;
    const bool salesReport = req.method == "POST" && req.path == "/v1/pos/sales/report";
    bool tokenAccepted = false;
    if (salesReport) {
      std::string auth = req.get_header_value("Authorization");
      for (const auto& t : deviceTokens_) tokenAccepted = tokenAccepted || auth == "Bearer " + t;
    }
    auto s = scripts_.find(key);
    if (salesReport && !tokenAccepted) {
      answer.status = 401;
      answer.body = R"({"success":false,"error":{"code":"UNAUTHORIZED","message":"invalid device token"}})";
      have = true;
    } else if (s != scripts_.end() && !s->second.empty()) {
      answer = s->second.front();
      s->second.pop_front();
      have = true;
    } else if (auto f = fixed_.find(key); f != fixed_.end()) {
      answer = f->second;
      have = true;
    } else if (salesReport) {
      salesReports_.push_back(Json::parse(req.body, nullptr, false));
      answer.body = R"({"success":true})";
      have = true;
    } else if (req.method == "POST" && req.path == "/v1/pos/auth/refresh") {
      ++refreshCount_;
      std::string token = nextToken_ + (refreshCount_ > 1 ? "-" + std::to_string(refreshCount_) : "");
      deviceTokens_.push_back(token);
      Json data{{"deviceToken", token}, {"deviceTokenExpiresAt", nextExpiry_}};
      answer.body = Json{{"success", true}, {"data", data}}.dump();
      have = true;
    } else if (req.method == "GET" && req.path.rfind("/v1/pos/", 0) == 0) {
      std::string id = req.path.substr(8);
      try {
        int64_t lic = std::stoll(id);
        auto a = accounts_.find(lic);
        if (a != accounts_.end()) {
          answer.body = Json{{"success", true}, {"data", a->second}}.dump();
          have = true;
        }
      } catch (...) {
      }
    }
  }
  if (!have) {
    answer.status = 404;
    answer.body = R"({"success":false,"message":"not found"})";
  }
  if (answer.delay.count() > 0) std::this_thread::sleep_for(answer.delay);
  res.status = answer.status;
  if (auto feed = answer.feed) {
    {
      std::lock_guard l(feed->mu_);
      feed->opened_ = true;
      feed->cv_.notify_all();
    }
    res.set_chunked_content_provider(answer.contentType, [feed](size_t, httplib::DataSink& sink) { return feed->Pump(sink); });
    return;
  }
  res.set_content(answer.body, answer.contentType);
}

}  // namespace pos::test
