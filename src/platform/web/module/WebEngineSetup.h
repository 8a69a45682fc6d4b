#pragma once
// What the engine needs before its first page: the profile pages share, and the process
// environment it reads once when it starts.
class QWebEngineProfile;

namespace mv {

// Chromium refuses to start its sandbox as root (containers, CI); there it runs without one.
// Without a display (Qt's offscreen platform) it draws without the GPU.
QWebEngineProfile* prepareWebEngine();

}  // namespace mv
