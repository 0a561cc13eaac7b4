#pragma once

// Power actions and the keep-awake lock through logind
// (org.freedesktop.login1 on the system bus). Every call to the bus is
// asynchronous with a time-out: nothing here waits for logind, and a logind
// that never answers blocks nothing.

#include <functional>

#include <QString>

enum class eSystemPower { PowerOff, Hibernate, Suspend };

// Asks logind to power off, hibernate or suspend, without an authentication
// prompt (interactive false). Returns at once; done runs later on the calling
// thread, which runs an event loop: with an empty text once the system has
// resumed from hibernation or sleep (logind's PrepareForSleep false) or once
// logind has accepted the power-off; with the error ("name: message") when
// there is no bus, logind refused or did not answer in time. Main thread.
void RequestSystemPower(eSystemPower action, std::function<void(const QString& error)> done);

// Keeps the system from sleeping while the program works: a logind inhibitor
// lock ("idle:sleep", mode "block") taken when none is held, kept while the
// calls go on and released kKeepAwakeHoldMs after the last one. Any thread:
// the request is handed to the main thread, and the lock comes when logind
// answers. Without a bus or logind nothing happens, quietly.
void KeepSystemAwake(const QString& reason);
// Releases the lock now (the work is over, the program ends); requests still
// on their way to the main thread are dropped. Any thread; the lock itself
// goes on the main thread.
void ReleaseSystemAwake();
// Whether a lock is held. Main thread.
bool SystemAwakeHeld();

constexpr int kKeepAwakeHoldMs = 60000;
// Tests: another hold (0: kKeepAwakeHoldMs). Main thread.
void SetKeepAwakeHold(int ms);
