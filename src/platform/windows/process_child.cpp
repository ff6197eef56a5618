/*
 * Starts and drives Windows child processes. start builds the command line and environment block,
 * creates two pipes, and launches the child suspended with only its own pipe ends inherited. It
 * then places the child in a job object and resumes it. Impl keeps the process, the job and our
 * pipe ends: write and closeInput share the input handle under inMu, readWithin polls the output
 * pipe, and exitWithin waits on the process handle for the shared loops.
 */
#include <windows.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/process_impl.h"
#include "platform/windows/wide.h"

namespace tavro::platform {

namespace {

// Must run straight after the failing call, before anything else can overwrite GetLastError.
Error winError(std::string_view op) { return errorf("{}: {}", op, win::errorText(GetLastError())); }

// Resets the handle to null, so a second close does nothing; closeInput and the destructor both
// close the input.
void closeHandle(HANDLE& h) {
  if (h) CloseHandle(h);
  h = nullptr;
}


bool sameName(std::wstring_view a, std::wstring_view b) {
  // TRUE makes the comparison ignore case; it is ordinal, with no locale rules.
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                              TRUE) == CSTR_EQUAL;
}

// Our environment block with `extra` set on top (names compared without regard to case, as
// Windows does).
std::wstring environmentBlock(const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::pair<std::wstring, std::wstring>> wide;
  for (const auto& [k, v] : extra) wide.emplace_back(win::toWide(k), win::toWide(v));
  std::wstring block;
  if (wchar_t* env = GetEnvironmentStringsW()) {
    for (const wchar_t* e = env; *e; e += wcslen(e) + 1) {
      std::wstring_view entry(e);
      // Entries such as "=C:=C:\dir" start with "=": the name runs to the second one.
      std::wstring_view name = entry.substr(0, entry.find(L'=', 1));
      bool replaced =
          std::any_of(wide.begin(), wide.end(), [&](const auto& kv) { return sameName(kv.first, name); });
      // An inherited variable named in extra is dropped: with extra {Path, X}, an inherited
      // PATH=... entry disappears and Path=X is appended below.
      if (!replaced) block.append(entry).push_back(L'\0');
    }
    FreeEnvironmentStringsW(env);
  }
  for (const auto& [k, v] : wide) block.append(k).append(L"=").append(v).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

}  // namespace

struct ChildProcess::Impl {
  HANDLE process = nullptr;
  HANDLE job = nullptr;
  HANDLE out = nullptr;  // reading end of the joined output
  DWORD pid = 0;
  // When true, the destructor leaves the child running, and the job was made without
  // kill-on-close.
  bool outlive = false;

  std::mutex inMu;
  HANDLE in = nullptr;  // writing end of the child's standard input
};

Result<std::unique_ptr<ChildProcess>> ChildProcess::start(const ProcessOptions& options) {
  if (options.argv.empty()) return Error("exec: no command");
  std::wstring commandLine = win::commandLine(options.argv);
  std::wstring env = environmentBlock(options.env);
  auto fail = [&](std::string_view op) {
    return wrap(winError(op), fmt::format("exec: {}", quote(options.argv[0])));
  };

  // The child's ends are inheritable and handed over through an explicit list, so the child
  // inherits these two handles and nothing else of ours.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr, inWrite = nullptr;
  auto closeAll = [&] {
    closeHandle(outRead);
    closeHandle(outWrite);
    closeHandle(inRead);
    closeHandle(inWrite);
  };
  // A deep output pipe, so a chatty child goes on writing while the reader gathers a batch.
  if (!CreatePipe(&outRead, &outWrite, &inheritable, 1 << 20) || !CreatePipe(&inRead, &inWrite, &inheritable, 0)) {
    // The error is built before closeAll, because its CloseHandle calls could otherwise change the
    // last error that gets reported.
    Error err = fail("CreatePipe");
    closeAll();
    return err;
  }
  // Our ends stop being inheritable; only the child's two ends remain so.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);

  SIZE_T listSize = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::vector<unsigned char> listBuf(listSize);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuf.data());
  HANDLE inherited[2] = {inRead, outWrite};
  if (!InitializeProcThreadAttributeList(list, 1, 0, &listSize)) {
    Error err = fail("InitializeProcThreadAttributeList");
    closeAll();
    return err;
  }
  if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                 nullptr, nullptr)) {
    Error err = fail("UpdateProcThreadAttribute");
    DeleteProcThreadAttributeList(list);
    closeAll();
    return err;
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
  startup.StartupInfo.wShowWindow = SW_HIDE;
  startup.StartupInfo.hStdInput = inRead;
  startup.StartupInfo.hStdOutput = outWrite;
  startup.StartupInfo.hStdError = outWrite;
  startup.lpAttributeList = list;

  // Suspended until it is in its job, so nothing it starts escapes the job.
  DWORD flags =
      CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED;
  std::wstring workDir = options.workDir.wstring();
  PROCESS_INFORMATION process{};
  // bInheritHandles must be TRUE for the handle list to apply. The list then limits inheritance to
  // the two handles in inherited.
  BOOL created = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, flags, env.data(),
                                workDir.empty() ? nullptr : workDir.c_str(), &startup.StartupInfo, &process);
  if (!created) {
    Error err = fail("CreateProcess");
    DeleteProcThreadAttributeList(list);
    closeAll();
    return err;
  }
  DeleteProcThreadAttributeList(list);
  // Our copies of the child's ends are closed here. The output pipe then breaks, and the reader
  // sees the end, once the child and any descendants holding outWrite are gone.
  closeHandle(inRead);
  closeHandle(outWrite);

  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  // With kill-on-close, closing the last job handle ends every process in the job. A child not
  // meant to outlive us therefore dies with its object, or with the launcher.
  if (!options.outliveLauncher) limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!job || !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
      !AssignProcessToJobObject(job, process.hProcess)) {
    Error err = fail("job object");
    TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    closeHandle(job);
    closeAll();
    return err;
  }
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);

  auto impl = std::make_unique<Impl>();
  impl->process = process.hProcess;
  impl->job = job;
  impl->out = outRead;
  impl->in = inWrite;
  impl->pid = process.dwProcessId;
  impl->outlive = options.outliveLauncher;
  return std::unique_ptr<ChildProcess>(new ChildProcess(std::move(impl)));
}

ChildProcess::ChildProcess(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

ChildProcess::~ChildProcess() {
  closeInput();
  closeHandle(impl_->out);
  // Input and output are closed before the kill, and the job handle only afterwards, because kill
  // needs it.
  if (!impl_->outlive) kill();
  closeHandle(impl_->job);
  closeHandle(impl_->process);
}

int ChildProcess::pid() const { return static_cast<int>(impl_->pid); }

Status ChildProcess::write(std::string_view bytes) {
  std::lock_guard lk(impl_->inMu);
  if (!impl_->in) return Error("write: input closed");
  while (!bytes.empty()) {
    DWORD n = 0;
    // At most 1 MiB goes to each WriteFile call. n may be less than chunk, so the loop advances by
    // what was actually written. The lock is held throughout, so closeInput waits for a write in
    // progress.
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20));
    if (!WriteFile(impl_->in, bytes.data(), chunk, &n, nullptr)) return winError("write");
    bytes.remove_prefix(n);
  }
  return {};
}

void ChildProcess::closeInput() {
  std::lock_guard lk(impl_->inMu);
  closeHandle(impl_->in);
}

void ChildProcess::kill() {
  // Every process in the job ends with exit code 1, which exitWithin then reports. Once the
  // destructor has closed the job, this does nothing.
  if (impl_->job) TerminateJobObject(impl_->job, 1);
}

namespace detail {

Result<std::optional<std::string>> readWithin(ChildProcess::Impl& impl, std::chrono::milliseconds slice) {
  // Anonymous pipes have no overlapped reads: look whether bytes wait, else come back later.
  for (int look = 0; look < 2; ++look) {
    DWORD avail = 0;
    if (!PeekNamedPipe(impl.out, nullptr, 0, nullptr, &avail, nullptr)) {
      // A broken pipe means every writing end is closed, and the empty string marks the end of the
      // output.
      if (GetLastError() == ERROR_BROKEN_PIPE) return std::optional<std::string>(std::string());
      return winError("read");
    }
    if (avail > 0) {
      // Reads at most 64 KiB per call and never more than is waiting, so ReadFile returns without
      // blocking.
      std::string buf(std::min<DWORD>(avail, 64 * 1024), '\0');
      DWORD n = 0;
      if (!ReadFile(impl.out, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE) return std::optional<std::string>(std::string());
        return winError("read");
      }
      buf.resize(n);
      return std::optional<std::string>(std::move(buf));
    }
    // A poll interval of the system, not a wait of the program: scaling it would only spin.
    if (look == 0) std::this_thread::sleep_for(slice);
  }
  return std::optional<std::string>();
}

std::optional<int> exitWithin(ChildProcess::Impl& impl, std::chrono::milliseconds slice) {
  // Waits up to slice milliseconds. Any result other than a signalled process, including a failed
  // wait, counts as still running.
  if (WaitForSingleObject(impl.process, static_cast<DWORD>(slice.count())) != WAIT_OBJECT_0)
    return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(impl.process, &code);
  return static_cast<int>(code);
}

}  // namespace detail

}  // namespace tavro::platform
