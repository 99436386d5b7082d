// ravelto-pos-server: the shop's local POS server. No command-line arguments besides
// --help and --version; the data folder is ./data under the working directory, settings come
// from the environment (PORT, TLS_CERT_FILE, TLS_KEY_FILE, POS_LOCAL_SECRET_KEY, ...).
#include <malloc.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "api/handlers/catalog/category_handler.h"
#include "api/handlers/catalog/product_handler.h"
#include "api/handlers/catalog/purchasing_handler.h"
#include "api/handlers/customers/callerid_handler.h"
#include "api/handlers/customers/customer_handler.h"
#include "api/handlers/customers/mobile_helper_handler.h"
#include "api/handlers/financial/lan_financial_handler.h"
#include "api/handlers/kitchen/kds_handler.h"
#include "api/handlers/kitchen/kot_handler.h"
#include "api/handlers/reports/report_handler.h"
#include "api/handlers/sales/expense_handler.h"
#include "api/handlers/sales/lan_waiter_handler.h"
#include "api/handlers/sales/online_order_handler.h"
#include "api/handlers/sales/order_handler.h"
#include "api/handlers/sales/restaurant_handler.h"
#include "api/handlers/sales/shift_handler.h"
#include "api/handlers/staff/auth_handler.h"
#include "api/handlers/staff/config_handler.h"
#include "api/handlers/staff/permission_handler.h"
#include "api/handlers/sync/backup_handler.h"
#include "api/http/server.h"
#include "api/router.h"
#include "config/store.h"
#include "db/log_owner.h"
#include "db/migrate.h"
#include "db/startup_progress.h"
#include "db/stored_times.h"
#include "httpclient/client.h"
#include "mobiletransport/discovery.h"
#include "mobiletransport/helper_listener.h"
#include "repository/catalog/category_repository.h"
#include "repository/catalog/product_repository.h"
#include "repository/catalog/purchase_repository.h"
#include "repository/catalog/tax_repository.h"
#include "repository/catalog/vendor_repository.h"
#include "repository/customers/customer_repository.h"
#include "repository/sales/expense_repository.h"
#include "repository/sales/order_repository.h"
#include "repository/sales/shift_repository.h"
#include "repository/sales/table_repository.h"
#include "repository/staff/audit_repository.h"
#include "repository/staff/auth_repository.h"
#include "repository/staff/permission_repository.h"
#include "repository/staff/staff_repository.h"
#include "security/key_file_guard.h"
#include "security/secrets.h"
#include "service/catalog/category_service.h"
#include "service/catalog/product_service.h"
#include "service/catalog/purchase_service.h"
#include "service/catalog/tax_service.h"
#include "service/catalog/vendor_service.h"
#include "service/customers/callerid_service.h"
#include "service/customers/customer_service.h"
#include "service/customers/mobile_helper_service.h"
#include "service/financial/financial_ledger.h"
#include "service/financial/financial_sync.h"
#include "service/financial/lan_financial_service.h"
#include "service/kitchen/kitchen_service.h"
#include "service/kitchen/kot_service.h"
#include "service/reports/expense_report.h"
#include "service/reports/report_service.h"
#include "service/sales/expense_service.h"
#include "service/sales/order_service.h"
#include "service/sales/payment_service.h"
#include "service/sales/restaurant_service.h"
#include "service/sales/shift_service.h"
#include "service/staff/audit_service.h"
#include "service/staff/auth_service.h"
#include "service/staff/config_service.h"
#include "service/staff/permission_service.h"
#include "service/sync/backup_service.h"
#include "service/sync/sales_report_publisher.h"
#include "util/clock.h"
#include "util/context.h"
#include "util/log.h"
#include "util/strings.h"

using namespace pos;

namespace {

// SIGTERM and SIGINT stop the listener: the handler only writes to a pipe (all it may do in
// a signal handler) and a thread of its own asks the listener to stop.
int gStopPipe[2] = {-1, -1};

void StopListenerOnSignal(api::http::Listener& listener) {
  if (pipe2(gStopPipe, O_CLOEXEC) != 0) return;
  struct sigaction action {};
  action.sa_handler = [](int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(gStopPipe[1], &byte, 1);
  };
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  std::thread([&listener] {
    char byte = 0;
    while (read(gStopPipe[0], &byte, 1) < 0 && errno == EINTR) {
    }
    listener.Stop();
  }).detach();
}

[[noreturn]] void Fatal(const std::string& message) {
  logx::Line(message);
  logx::Flush();
  std::fflush(nullptr);
  // Background threads (the sales report publisher's among them) are running: ending without
  // the static destructors keeps them from reading the clock and the log after those are gone.
  std::_Exit(1);
}

const char* const kUsage =
    "usage: ravelto-pos-server [--help | --version]\n"
    "\n"
    "Serves the shop's till on PORT (default 3171) from the data folder ./data under the\n"
    "current folder. Settings come from the environment: PORT, TLS_CERT_FILE and TLS_KEY_FILE\n"
    "(HTTPS), RAVELTO_HELPER_PORT (the helper listener, default 3172), RAVELTO_COMPANION_URL,\n"
    "CLOUD_API_URL and POS_LOCAL_SECRET_KEY.\n";

// Asked for help or the version, the program answers and ends without starting anything; any
// other argument is refused, since the server takes none and would otherwise start a real
// server on the default ports.
void AnswerArguments(int argc, char** argv) {
  if (argc <= 1) return;
  const std::string first = argv[1];
  if (argc == 2 && (first == "--help" || first == "-h")) {
    std::fputs(kUsage, stdout);
    std::exit(0);
  }
  if (argc == 2 && first == "--version") {
    std::printf("ravelto-pos-server %s\n", RAVELTO_SERVER_VERSION);
    std::exit(0);
  }
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a != "--help" && a != "-h" && a != "--version") {
      std::fprintf(stderr, "ravelto-pos-server: unknown argument %s\n%s", Quote(a).c_str(), kUsage);
      std::exit(2);
    }
  }
  std::fprintf(stderr, "ravelto-pos-server: give --help or --version alone\n%s", kUsage);
  std::exit(2);
}

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Every thread shares one heap (see main), and only the small blocks each thread keeps back
// for itself stay off that heap's lock. The C library keeps 7 of each size by default: a
// request builds and drops hundreds of strings and JSON nodes of a few sizes, so with tills
// quoting at once the handler threads queued on the heap's lock for much of their time (a
// quote with 8 tills took three times as long as with one). The number is read only from the
// environment when the process starts, so the server starts itself once more with it set,
// unless the environment already names one. Nothing has been opened or started yet; should
// the new start fail, the server runs on as it is.
void KeepMoreSmallBlocksPerThread(char** argv) {
#if defined(__GLIBC__)
  constexpr const char* kSetting = "glibc.malloc.tcache_count";
  const std::string tunables = Env("GLIBC_TUNABLES");
  if (tunables.find(kSetting) != std::string::npos) return;
  const std::string value = (tunables.empty() ? "" : tunables + ":") + kSetting + "=128";
  if (::setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0) return;
  ::execv("/proc/self/exe", argv);
  // Not started again: the setting stays out of the environment of what the server starts.
  if (tunables.empty()) ::unsetenv("GLIBC_TUNABLES");
  else ::setenv("GLIBC_TUNABLES", tunables.c_str(), 1);
#else
  (void)argv;
#endif
}

// The background work, started in one step once the listener is bound: when the shop is
// activated, one refresh from the cloud account and then the backup-and-sync loop, so that
// the loop's first pass sees the refreshed access (without an account the loop starts at
// once); and the sales report publisher, whose first sweep comes 10 s later. The till works
// on the stored configuration meanwhile: nothing here holds up the start.
void StartBackgroundWork(service::ConfigService& configs, const std::shared_ptr<service::BackupService>& backups,
                         service::SalesReportPublisher& salesReports) {
  auto startLoop = [backups] { backups->StartAutoBackupLoop(Context::Background()); };
  bool loopAfterRefresh = false;
  if (auto license = config::GetLicenseID()) {
    logx::Printf("License detected (ID: %lld). Syncing latest configurations from cloud...",
                 static_cast<long long>(*license));
    try {
      // Started here, before the first request is served, so the sync status reports it
      // in flight from the start; only the wait for its outcome runs on a thread.
      std::thread([flight = configs.StartRefresh(), startLoop] {
        try {
          flight.get();
        } catch (const std::exception& e) {
          logx::Printf("Warning: Startup config sync failed: %s", e.what());
        }
        startLoop();
      }).detach();
      loopAfterRefresh = true;
    } catch (const std::exception& e) {
      logx::Printf("Warning: Startup config sync failed: %s", e.what());
    }
  }
  if (!loopAfterRefresh) startLoop();
  salesReports.Start();
}

// Ends the background work once, before the process does: a loop pass in flight is told to
// stop and is waited for, then the publisher ends.
void StopBackgroundWork(service::BackupService& backups, service::SalesReportPublisher& salesReports) {
  backups.StopAutoBackupLoop();
  salesReports.Stop();
}

// Another program (the setup tool activating the shop) may change the configuration while the
// server runs: it is read again once a second when the database says another connection
// committed, so that sign-in, /health and the companion advert follow without a restart.
class ConfigWatch {
 public:
  explicit ConfigWatch(std::shared_ptr<db::Database> db)
      : db_(std::move(db)), thread_([this] { Run(); }) {}
  ~ConfigWatch() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

 private:
  void Run() {
    std::unique_lock lock(mu_);
    while (!wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; })) {
      lock.unlock();
      try {
        config::ReloadIfChangedElsewhere(*db_);
      } catch (const std::exception& e) {
        logx::Printf("Warning: the configuration could not be read again: %s", e.what());
      }
      lock.lock();
    }
  }
  std::shared_ptr<db::Database> db_;
  std::mutex mu_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// While the database is upgraded or its kept totals recounted (minutes on a file of a few
// years), the port answers already: /health with 503, what the start is doing, and status
// "starting", so that the desktop client sees a server at work instead of a dead one; every
// other request with 503 and the same words. The real application takes the port over once
// the database is ready. Nothing is served when the port or the TLS pair is not valid: the
// start then ends on them with its usual message after the database work.
class StartingAnswers {
 public:
  StartingAnswers(const std::string& portText, const std::string& certFile, const std::string& keyFile) {
    const auto port = ParseInt64(portText);
    if (!port || *port < 1 || *port > 65535 || portText[0] == '+' || portText[0] == '-') return;
    if (certFile.empty() != keyFile.empty()) return;
    api::http::ServerOptions options;
    options.minWorkers = 1;
    options.maxWorkers = 4;
    try {
      server_ = std::make_unique<api::http::HttpServer>(
          [](const httplib::Request& req, httplib::Response& res) { Answer(req, res); }, options, certFile, keyFile);
      server_->Bind("0.0.0.0", static_cast<int>(*port));
    } catch (const std::exception&) {
      // The real listener reports a port it cannot bind, after the database work.
      server_.reset();
      return;
    }
    thread_ = std::thread([this] { server_->Serve(); });
  }
  // Gives the port back before the real listener binds it.
  ~StartingAnswers() {
    if (!server_) return;
    server_->Stop();
    thread_.join();
    server_.reset();
  }

 private:
  static void Answer(const httplib::Request& req, httplib::Response& res) {
    std::string activity = db::StartupActivity();
    if (activity.empty()) activity = "Opening the database";
    Json body = {{"success", false}};
    if (req.path == "/health") {
      body["data"] = {{"status", "starting"},
                      {"service", "ravelto-pos"},
                      {"serverVersion", RAVELTO_SERVER_VERSION},
                      {"schemaVersion", db::kSchemaVersion},
                      {"database", "starting"},
                      {"activity", activity}};
    }
    body["error"] = {{"message", "The server is starting: " + activity}};
    res.status = 503;
    res.set_header("Retry-After", "5");
    res.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
  }

  std::unique_ptr<api::http::HttpServer> server_;
  std::thread thread_;
};

// The data folder and the database's files stay their owner's alone, as the key file does: the
// shop's sales, staff and settings are in them. A folder or file an older version (or a copy by
// hand) left readable by others is made owner-only, and said so.
void KeepDataOwnerOnly() {
  for (const char* path : {"./data", "./data/pos.db", "./data/pos.db-wal", "./data/pos.db-shm"}) {
    struct stat st {};
    if (::lstat(path, &st) != 0 || (st.st_mode & 077) == 0) continue;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
    if (::chmod(path, st.st_mode & 0700) != 0)
      logx::Printf("Warning: %s can be read by others (mode %04o) and could not be made owner-only: %s", path,
                   static_cast<unsigned>(st.st_mode & 07777), std::strerror(errno));
    else
      logx::Printf("%s could be read by others (mode %04o); made owner-only", path,
                   static_cast<unsigned>(st.st_mode & 07777));
  }
}

}  // namespace

int main(int argc, char** argv) {
  AnswerArguments(argc, argv);
  KeepMoreSmallBlocksPerThread(argv);
  // Request bodies (up to 4 MiB, and their decoded forms) are large and short-lived.
  // A fixed threshold keeps such buffers out of the per-thread heaps, so their memory
  // goes back to the system as soon as the request is answered instead of staying
  // with whichever worker thread happened to free it.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  // One heap for every thread. A read connection drops its whole page cache when it starts a
  // read after a sale was written, and refills it on whichever worker thread runs the next
  // report or list; with a heap per thread each refill left the freed cache behind in the heap
  // of the thread before, so 48 year reports beside sales held some 700 MB where the caches
  // themselves are a fifth of that. The threads' own caches of small blocks keep the
  // allocations of a sale off the shared lock.
  mallopt(M_ARENA_MAX, 1);

  // Every connection is an open file: the soft limit (often 1,024 on a desktop) goes up to the
  // hard one, and the API's connections are capped below it, so that idle connections can
  // never take the descriptors the till's own requests, the database and the logs need.
  const size_t openFiles = api::http::RaiseOpenFileLimit();
  const size_t connectionCap = api::http::ConnectionCapFor(openFiles);

  // Where "now" comes from for everything below: the one place that reads the system clock.
  SystemTimeSource& machineClock = MachineClock();
  const TimeSource& clock = machineClock;

  // 1. The data folder, owner-only: it holds the database and the secret key. Every file the
  // server makes is owner-only too (the database, its log and index, backups' snapshots).
  ::umask(077);
  if (::mkdir("./data", 0700) != 0 && errno != EEXIST)
    Fatal(std::string("Failed to create data directory: ") + std::strerror(errno));
  // Before anything is created or written: a folder that opening would damage stops here.
  try {
    db::CheckDataFolder("./data/pos.db", "./data/local_secret.key", !Env("POS_LOCAL_SECRET_KEY").empty());
  } catch (const std::exception& e) {
    Fatal(std::string("Refusing to start: ") + e.what());
  }
  KeepDataOwnerOnly();
  // The key file is watched from here on: deleted or emptied while the server runs, it is
  // written back from the key in memory.
  std::unique_ptr<security::KeyFileGuard> keyFileGuard;
  if (Env("POS_LOCAL_SECRET_KEY").empty()) {
    try {
      security::EnsureLocalSecretSeed();
      keyFileGuard =
          std::make_unique<security::KeyFileGuard>("./data/local_secret.key", security::mustLoadLocalSecretSeed());
    } catch (const std::exception& e) {
      Fatal(std::string("Failed to load local secret key: ") + e.what());
    }
    keyFileGuard->Start();
  }

  // 2-3. Database and schema, with the port answering meanwhile.
  auto startingAnswers = std::make_unique<StartingAnswers>(std::getenv("PORT") ? std::getenv("PORT") : "3171",
                                                           Trim(Env("TLS_CERT_FILE")), Trim(Env("TLS_KEY_FILE")));
  std::shared_ptr<db::Database> database;
  // A log left beside a file it was not written for would be replayed over that file.
  db::SetAsideForeignLog("./data/pos.db", clock.Now());
  try {
    database = db::NewSQLite("./data/pos.db");
  } catch (const std::exception& e) {
    Fatal(std::string("Failed to initialize database: ") + e.what());
  }
  db::RecordLogOwner("./data/pos.db");
  try {
    db::CheckVersionAndMigrate(*database, clock);
  } catch (const std::exception& e) {
    Fatal(std::string("Failed to migrate database: ") + e.what());
  }
  logx::Line("Database migrated successfully.");
  // Stored times go on from the newest one already stored, across a restart too: a clock set
  // back a little while the server was down does not stamp new records before older ones.
  if (auto newest = db::NewestStoredTime(*database)) machineClock.StartAfter(*newest);

  // 4. Configuration store.
  config::Init(*database, clock);

  // Credentials only ever travel over https (or to this machine).
  if (std::string cloud = httpclient::GetCloudBackendURL(); !cloud.empty() && !httpclient::IsCredentialSafeURL(cloud))
    logx::Printf("Warning: CLOUD_API_URL %s is not an https address; cloud calls are skipped", Quote(cloud).c_str());

  // 5. Repositories.
  auto staffRepo = std::make_shared<repository::StaffRepository>(database, clock);
  auto permissionRepo = std::make_shared<repository::PermissionRepository>(database, clock);
  auto authRepo = std::make_shared<repository::AuthRepository>(database, clock);
  auto shiftRepo = std::make_shared<repository::ShiftRepository>(database, clock);
  auto expenseRepo = std::make_shared<repository::ExpenseRepository>(database, clock);
  auto tableRepo = std::make_shared<repository::TableRepository>(database, clock);
  auto shiftPayments = std::make_shared<repository::ShiftPaymentTotals>(database);
  auto orderRepo = std::make_shared<repository::OrderRepository>(database, clock);
  auto productRepo = std::make_shared<repository::ProductRepository>(database, clock);
  auto categoryRepo = std::make_shared<repository::CategoryRepository>(database, clock);
  auto vendorRepo = std::make_shared<repository::VendorRepository>(database, clock);
  auto purchaseRepo = std::make_shared<repository::PurchaseRepository>(database, clock);
  auto taxRepo = std::make_shared<repository::TaxRepository>(database, clock);
  auto customerRepo = std::make_shared<repository::CustomerRepository>(database, clock);

  // 6-7. Services.
  auto configService = std::make_shared<service::ConfigService>(database, staffRepo, clock);
  auto authService = std::make_shared<service::AuthService>(authRepo, staffRepo, clock);
  auto permissionService = std::make_shared<service::PermissionService>(database, permissionRepo, staffRepo);
  // The sales-report publisher is set as the shift service's trigger once it exists.
  auto shiftService = std::make_shared<service::ShiftService>(database, shiftRepo, staffRepo, shiftPayments, clock);
  auto expenseService =
      std::make_shared<service::ExpenseService>(database, expenseRepo, shiftRepo, shiftPayments, clock);
  auto restaurantService = std::make_shared<service::RestaurantService>(tableRepo, database);
  // The kitchen: each order save brings its kitchen tickets in line and then, on the same
  // transaction, its kitchen print jobs.
  auto kotService = std::make_shared<service::KOTService>(database, clock);
  auto kdsService = std::make_shared<service::KDSService>(database, clock, kotService);
  // The order engine's collaborators.
  service::SalesDeps sales;
  sales.db = database;
  sales.orders = orderRepo;
  sales.payments = std::make_shared<repository::PaymentRepository>(database, clock);
  sales.refunds = std::make_shared<repository::OrderRefundRepository>(database, clock);
  sales.shifts = shiftRepo;
  sales.tables = tableRepo;
  sales.shiftTotals = shiftPayments;
  sales.kitchen = kdsService;
  sales.reads = std::make_shared<db::ReadConnections>(database);
  // Sessions, staff and permissions are checked on every request: on read-only connections,
  // so that tills do not queue for the writing one.
  authService->SetReadConnections(sales.reads);
  permissionService->SetReadConnections(sales.reads);
  // So are the lists that grow with the shop's history, a batch at a time.
  shiftService->SetReadConnections(sales.reads);
  expenseService->SetReadConnections(sales.reads);
  kdsService->SetReadConnections(sales.reads);
  sales.clock = &clock;
  auto orderService = std::make_shared<service::OrderService>(sales);
  // The sales-report publisher becomes its trigger once it exists.
  auto paymentService = std::make_shared<service::PaymentService>(sales);
  auto productService = std::make_shared<service::ProductService>(database, productRepo, categoryRepo, clock);
  productService->SetReadConnections(sales.reads);
  auto categoryService = std::make_shared<service::CategoryService>(categoryRepo);
  auto vendorService = std::make_shared<service::VendorService>(vendorRepo);
  auto purchaseService = std::make_shared<service::PurchaseService>(database, purchaseRepo, vendorRepo, clock);
  purchaseService->SetReadConnections(sales.reads);
  auto customerService = std::make_shared<service::CustomerService>(database, customerRepo);
  customerService->SetReadConnections(sales.reads);
  auto callerIDService = std::make_shared<service::CallerIDService>(database, clock);
  auto callerIDSources = std::make_shared<service::CallerIDSources>(database, callerIDService, clock);
  auto mobileHelperService = std::make_shared<service::MobileHelperService>(database, clock);
  auto reportService = std::make_shared<service::ReportService>(database, clock);
  // The sync server's worker: backups, and the background loop of catalogue, analytics and
  // financial passes. Its address and credentials come from the configuration store.
  auto backupService = service::NewBackupService(database, configService, "", "", "./data", nullptr, &clock);
  // The daily sales report publisher: payments, refunds and voids restart its debounce and a
  // closed shift sends at once; a 401 from the cloud renews the device session once.
  auto salesReports = std::make_shared<service::SalesReportPublisher>(
      database, [configService](const httpclient::CancelFlag* cancel) { configService->RefreshConfigs(cancel); },
      clock);
  paymentService->SetSalesReportTrigger(salesReports);
  shiftService->SetSalesReportTrigger(salesReports);

  // 12. Handlers. Both PIN checks share one limiter of failed attempts.
  auto pinAttempts = std::make_shared<security::AttemptLimiter>(clock);
  api::RouterDeps deps;
  deps.db = database;
  deps.clock = &clock;
  deps.serverVersion = RAVELTO_SERVER_VERSION;
  if (keyFileGuard) deps.keyFileProblem = [guard = keyFileGuard.get()] { return guard->Check(); };
  deps.auth = authService;
  deps.permissions = permissionService;
  deps.audit = std::make_shared<service::AuditService>(std::make_shared<repository::AuditRepository>(database));
  deps.audit->SetReadConnections(sales.reads);
  deps.authHandler = std::make_shared<api::handlers::AuthHandler>(authService, permissionService, pinAttempts);
  deps.configHandler = std::make_shared<api::handlers::ConfigHandler>(configService, pinAttempts);
  deps.permissionHandler = std::make_shared<api::handlers::PermissionHandler>(permissionService);
  deps.shiftHandler = std::make_shared<api::handlers::ShiftHandler>(shiftService, permissionService);
  auto expenseReports = std::make_shared<service::ExpenseReportService>(expenseService, shiftRepo, staffRepo);
  deps.expenseHandler =
      std::make_shared<api::handlers::ExpenseHandler>(expenseService, expenseReports, permissionService);
  deps.restaurantHandler = std::make_shared<api::handlers::RestaurantHandler>(restaurantService);
  deps.orderHandler =
      std::make_shared<api::handlers::OrderHandler>(orderService, paymentService, permissionService, clock);
  deps.customerHandler = std::make_shared<api::handlers::CustomerHandler>(customerService, clock);
  // 13. The helper listener for phones and caller-ID adapters on the shop's network. Without
  // it the till still works; caller-ID sources then come without pairing.
  std::shared_ptr<mobiletransport::HelperListener> helper;
  try {
    helper = mobiletransport::HelperListener::Open("./data", Trim(Env("RAVELTO_HELPER_PORT")), clock);
  } catch (const std::exception& e) {
    logx::Printf("Mobile helper connection unavailable: %s", e.what());
  }
  deps.callerIDHandler = std::make_shared<api::handlers::CallerIDHandler>(callerIDService, callerIDSources, helper);
  deps.mobileHelperHandler = std::make_shared<api::handlers::MobileHelperHandler>(mobileHelperService);
  deps.lanWaiterHandler = std::make_shared<api::handlers::LANWaiterHandler>(
      std::make_shared<service::LANWaiterService>(orderService, permissionService));
  // Financial commits of companion devices: one acceptance step shared with the feed import.
  auto financialLedger = std::make_shared<service::FinancialLedger>(
      sales, std::make_shared<repository::FinancialRepository>(database, clock), staffRepo, clock);
  deps.lanFinancialHandler = std::make_shared<api::handlers::LANFinancialHandler>(
      std::make_shared<service::LANFinancialService>(financialLedger, permissionService));
  // The background loop's financial pass: this till's accepted commits out to the sync
  // server first, then what other devices committed in through the feed.
  backupService->SetFinancialJobs(
      [financialLedger](const Context& c, service::backupSession& s, int64_t license) {
        service::RunFinancialBridge(c, s, financialLedger, license);
      },
      [financialLedger](const Context& c, service::backupSession& s, int64_t license, const std::string& device) {
        service::RunFinancialFeedImport(c, s, financialLedger, license, device);
      });
  std::unique_ptr<api::http::App> helperApp;
  if (helper) {
    helperApp = api::NewMobileHelperRouter(deps.callerIDHandler, deps.mobileHelperHandler);
    helper->Start(
        [app = helperApp.get()](const httplib::Request& req, httplib::Response& res) { app->Handle(req, res); });
    logx::Printf("Mobile helper listening on https://0.0.0.0:%d (certificate %s)", helper->port(),
                 helper->fingerprint().c_str());
  }
  // The helper advert: phones find the helper listener and its identity by it.
  std::unique_ptr<mobiletransport::Discovery> helperAdvert;
  if (helper && Trim(Env("RAVELTO_LAN_ADVERTS")) != "off") {
    std::string advertError;
    try {
      helperAdvert = mobiletransport::AdvertiseHelper(helper->port(), helper->fingerprint(), &advertError);
    } catch (const std::exception& e) {
      advertError = e.what();
    }
    if (!advertError.empty())
      logx::Printf("Warning: Helper discovery unavailable; retrying automatically: %s", advertError.c_str());
  }
  deps.onlineOrderHandler = std::make_shared<api::handlers::OnlineOrderHandler>();
  deps.productHandler = std::make_shared<api::handlers::ProductHandler>(productService);
  deps.categoryHandler = std::make_shared<api::handlers::CategoryHandler>(categoryService);
  deps.vendorHandler = std::make_shared<api::handlers::VendorHandler>(vendorService);
  deps.purchaseHandler = std::make_shared<api::handlers::PurchaseHandler>(purchaseService);
  deps.taxHandler =
      std::make_shared<api::handlers::TaxHandler>(std::make_shared<service::TaxService>(database, taxRepo));
  deps.reportHandler = std::make_shared<api::handlers::ReportHandler>(reportService, permissionService);
  deps.kdsHandler = std::make_shared<api::handlers::KDSHandler>(kdsService);
  deps.kotHandler = std::make_shared<api::handlers::KOTHandler>(kotService);
  deps.backupHandler = std::make_shared<api::handlers::BackupHandler>(backupService);

  // 14. The main HTTP application.
  auto app = api::NewRouter(deps);

  // 15. Listener settings: the TLS pair is checked before the port.
  std::string certFile = Trim(Env("TLS_CERT_FILE"));
  std::string keyFile = Trim(Env("TLS_KEY_FILE"));
  if (certFile.empty() != keyFile.empty()) Fatal("TLS_CERT_FILE and TLS_KEY_FILE must be configured together");
  const char* portEnv = std::getenv("PORT");
  std::string portText = portEnv ? portEnv : "3171";
  auto port = ParseInt64(portText);
  if (!port || *port < 1 || *port > 65535 || portText[0] == '+' || portText[0] == '-')
    Fatal("PORT must be between 1 and 65535");
  const std::string scheme = certFile.empty() ? "http" : "https";

  // 17. Where to find us.
  logx::Printf("Starting server on %s://0.0.0.0:%s...", scheme.c_str(), portText.c_str());
  logx::Printf("Health check: %s://localhost:%s/health", scheme.c_str(), portText.c_str());
  logx::Printf("API v1: %s://localhost:%s/v1", scheme.c_str(), portText.c_str());
  logx::Printf("Swagger UI: %s://localhost:%s/v1/swagger/index.html", scheme.c_str(), portText.c_str());
  logx::Printf("Open files: up to %zu; API connections: up to %zu", openFiles, connectionCap);

  // 18-19. Serve until the listener fails.
  if (certFile.empty())
    logx::Line("Warning: TLS is disabled; release Companion clients require a trusted HTTPS reverse proxy");
  std::unique_ptr<api::http::Listener> listener;
  startingAnswers.reset();
  try {
    api::http::ListenerLimits limits;
    limits.maxConnections = connectionCap;
    // Tests that hold many idle connections open stretch the wait for a request, so that no
    // connection ends by its deadline while the test looks at them.
    if (auto seconds = ParseInt64(Env("RAVELTO_TEST_READ_TIMEOUT_SECONDS")); seconds && *seconds > 0)
      limits.readTimeout = std::chrono::seconds(*seconds);
    listener = std::make_unique<api::http::Listener>(*app, certFile, keyFile, limits);
    listener->Bind("0.0.0.0", static_cast<int>(*port));
  } catch (const std::exception& e) {
    Fatal(std::string("Server failed: ") + e.what());
  }

  // 10-11. The start-up refresh, the backup-and-sync loop and the sales report publisher.
  StartBackgroundWork(*configService, backupService, *salesReports);
  // The whole file is checked for damage beside the serving, never before it.
  database->StartIntegrityCheck();
  auto configWatch = std::make_unique<ConfigWatch>(database);

  // The companion advert: waiter devices find the main API by it. Without one the till
  // works on as before; the failure is logged once and the watcher keeps retrying.
  // RAVELTO_LAN_ADVERTS=off keeps the server silent on the network (the tests use it, so
  // that nothing multicasts on a real interface).
  std::unique_ptr<mobiletransport::Discovery> companionAdvert;
  if (Trim(Env("RAVELTO_LAN_ADVERTS")) != "off") {
    std::string advertError;
    try {
      companionAdvert = mobiletransport::AdvertiseCompanion(
          static_cast<int>(*port), scheme, Env("RAVELTO_COMPANION_URL"),
          [] { return config::GetLicenseID().value_or(0); }, &advertError);
    } catch (const std::exception& e) {
      advertError = e.what();
    }
    if (!advertError.empty()) logx::Printf("Warning: Companion discovery unavailable: %s", advertError.c_str());
  }

  // A stop request (SIGTERM from the desktop client, or Ctrl-C) ends serving, so that the
  // adverts are withdrawn with goodbye packets before the process ends.
  StopListenerOnSignal(*listener);
  if (!listener->Serve()) Fatal("Server failed: listener stopped");
  // The main listener ended cleanly: the adverts are withdrawn (companion first, then
  // helper) and the helper listener closes, once.
  if (companionAdvert) companionAdvert->Shutdown();
  if (helperAdvert) helperAdvert->Shutdown();
  if (helper) helper->Close();
  // Background work ends last.
  configWatch.reset();
  StopBackgroundWork(*backupService, *salesReports);
  // Every session's last-seen time and audit row still queued is written before the end.
  database->FlushBookkeeping();
  return 0;
}
