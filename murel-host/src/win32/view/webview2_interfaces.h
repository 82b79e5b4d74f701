// The part of the WebView2 binary interface that the view uses, declared by us so that the view
// builds everywhere. Given MUREL_WITH_WEBVIEW2_SDK, Microsoft's own header stands in its place.
//
// Only the order of each interface's methods matters to the binary interface: a method that the
// view never calls is declared as a placeholder, to hold its place in the table.
#pragma once

#include <windows.h>

#ifdef MUREL_WITH_WEBVIEW2_SDK
#include <WebView2.h>
#else

#include <eventtoken.h>
#include <objidl.h>
#include <unknwn.h>

// Every argument that a placeholder may stand for.
struct MurelUnusedArguments;

#define MUREL_WEBVIEW2_PLACEHOLDER(method) \
  virtual HRESULT STDMETHODCALLTYPE method(MurelUnusedArguments*) { return E_NOTIMPL; }
// Like every COM interface these derive from IUnknown, whose destructor is public and not
// virtual: an object is released, never deleted through them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

struct COREWEBVIEW2_COLOR {
  BYTE A;
  BYTE R;
  BYTE G;
  BYTE B;
};

enum COREWEBVIEW2_MOVE_FOCUS_REASON {
  COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
  COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
  COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};

enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT {
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT = 1,
};

enum COREWEBVIEW2_PROCESS_FAILED_KIND {
  COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED = 0,
  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED = 1,
  COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE = 2,
  COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED = 3,
  COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED = 4,
  COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED = 5,
  COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED = 6,
  COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED = 7,
  COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED = 8,
  COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED = 9,
};

struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2EnvironmentOptions;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2ProcessFailedEventArgs;

// Each handler is IUnknown and one method.
#define MUREL_WEBVIEW2_HANDLER(name, ...)                      \
  struct name : IUnknown {                                     \
    virtual HRESULT STDMETHODCALLTYPE Invoke(__VA_ARGS__) = 0; \
  };

MUREL_WEBVIEW2_HANDLER(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                       HRESULT errorCode, ICoreWebView2Environment* result)
MUREL_WEBVIEW2_HANDLER(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT errorCode,
                       ICoreWebView2Controller* result)
MUREL_WEBVIEW2_HANDLER(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                       HRESULT errorCode, LPCWSTR id)
MUREL_WEBVIEW2_HANDLER(ICoreWebView2ExecuteScriptCompletedHandler, HRESULT errorCode,
                       LPCWSTR resultObjectAsJson)
MUREL_WEBVIEW2_HANDLER(ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2* sender,
                       ICoreWebView2WebResourceRequestedEventArgs* args)
MUREL_WEBVIEW2_HANDLER(ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2* sender,
                       ICoreWebView2WebMessageReceivedEventArgs* args)
MUREL_WEBVIEW2_HANDLER(ICoreWebView2NavigationStartingEventHandler, ICoreWebView2* sender,
                       ICoreWebView2NavigationStartingEventArgs* args)
MUREL_WEBVIEW2_HANDLER(ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2* sender,
                       ICoreWebView2NewWindowRequestedEventArgs* args)
MUREL_WEBVIEW2_HANDLER(ICoreWebView2ProcessFailedEventHandler, ICoreWebView2* sender,
                       ICoreWebView2ProcessFailedEventArgs* args)

struct ICoreWebView2WebResourceRequest : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  MUREL_WEBVIEW2_PLACEHOLDER(put_Uri)
  MUREL_WEBVIEW2_PLACEHOLDER(get_Method)
  MUREL_WEBVIEW2_PLACEHOLDER(put_Method)
  MUREL_WEBVIEW2_PLACEHOLDER(get_Content)
  MUREL_WEBVIEW2_PLACEHOLDER(put_Content)
  MUREL_WEBVIEW2_PLACEHOLDER(get_Headers)
};

struct ICoreWebView2WebResourceResponse : IUnknown {
  MUREL_WEBVIEW2_PLACEHOLDER(get_Content)
  MUREL_WEBVIEW2_PLACEHOLDER(put_Content)
  MUREL_WEBVIEW2_PLACEHOLDER(get_Headers)
  MUREL_WEBVIEW2_PLACEHOLDER(get_StatusCode)
  MUREL_WEBVIEW2_PLACEHOLDER(put_StatusCode)
  MUREL_WEBVIEW2_PLACEHOLDER(get_ReasonPhrase)
  MUREL_WEBVIEW2_PLACEHOLDER(put_ReasonPhrase)
};

struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
  MUREL_WEBVIEW2_PLACEHOLDER(get_Response)
  virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
  MUREL_WEBVIEW2_PLACEHOLDER(GetDeferral)
  MUREL_WEBVIEW2_PLACEHOLDER(get_ResourceContext)
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
  MUREL_WEBVIEW2_PLACEHOLDER(get_WebMessageAsJson)
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* message) = 0;
};

struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  MUREL_WEBVIEW2_PLACEHOLDER(get_IsUserInitiated)
  MUREL_WEBVIEW2_PLACEHOLDER(get_IsRedirected)
  MUREL_WEBVIEW2_PLACEHOLDER(get_RequestHeaders)
  MUREL_WEBVIEW2_PLACEHOLDER(get_Cancel)
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  MUREL_WEBVIEW2_PLACEHOLDER(get_NavigationId)
};

struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
  MUREL_WEBVIEW2_PLACEHOLDER(get_Uri)
  MUREL_WEBVIEW2_PLACEHOLDER(put_NewWindow)
  MUREL_WEBVIEW2_PLACEHOLDER(get_NewWindow)
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};

struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE
  get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) = 0;
};

struct ICoreWebView2Settings : IUnknown {
  MUREL_WEBVIEW2_PLACEHOLDER(get_IsScriptEnabled)
  MUREL_WEBVIEW2_PLACEHOLDER(put_IsScriptEnabled)
  MUREL_WEBVIEW2_PLACEHOLDER(get_IsWebMessageEnabled)
  MUREL_WEBVIEW2_PLACEHOLDER(put_IsWebMessageEnabled)
  MUREL_WEBVIEW2_PLACEHOLDER(get_AreDefaultScriptDialogsEnabled)
  MUREL_WEBVIEW2_PLACEHOLDER(put_AreDefaultScriptDialogsEnabled)
  MUREL_WEBVIEW2_PLACEHOLDER(get_IsStatusBarEnabled)
  virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL enabled) = 0;
  MUREL_WEBVIEW2_PLACEHOLDER(get_AreDevToolsEnabled)
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) = 0;
  MUREL_WEBVIEW2_PLACEHOLDER(get_AreDefaultContextMenusEnabled)
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;
  MUREL_WEBVIEW2_PLACEHOLDER(get_AreHostObjectsAllowed)
  MUREL_WEBVIEW2_PLACEHOLDER(put_AreHostObjectsAllowed)
  MUREL_WEBVIEW2_PLACEHOLDER(get_IsZoomControlEnabled)
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;
  MUREL_WEBVIEW2_PLACEHOLDER(get_IsBuiltInErrorPageEnabled)
  MUREL_WEBVIEW2_PLACEHOLDER(put_IsBuiltInErrorPageEnabled)
};

struct ICoreWebView2Settings2 : ICoreWebView2Settings {
  MUREL_WEBVIEW2_PLACEHOLDER(get_UserAgent)
  MUREL_WEBVIEW2_PLACEHOLDER(put_UserAgent)
};

struct ICoreWebView2Settings3 : ICoreWebView2Settings2 {
  MUREL_WEBVIEW2_PLACEHOLDER(get_AreBrowserAcceleratorKeysEnabled)
  virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL enabled) = 0;
};

struct ICoreWebView2 : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  MUREL_WEBVIEW2_PLACEHOLDER(get_Source)
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  MUREL_WEBVIEW2_PLACEHOLDER(NavigateToString)
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token) = 0;
  MUREL_WEBVIEW2_PLACEHOLDER(remove_NavigationStarting)
  MUREL_WEBVIEW2_PLACEHOLDER(add_ContentLoading)
  MUREL_WEBVIEW2_PLACEHOLDER(remove_ContentLoading)
  MUREL_WEBVIEW2_PLACEHOLDER(add_SourceChanged)
  MUREL_WEBVIEW2_PLACEHOLDER(remove_SourceChanged)
  MUREL_WEBVIEW2_PLACEHOLDER(add_HistoryChanged)
  MUREL_WEBVIEW2_PLACEHOLDER(remove_HistoryChanged)
  MUREL_WEBVIEW2_PLACEHOLDER(add_NavigationCompleted)
  MUREL_WEBVIEW2_PLACEHOLDER(remove_NavigationCompleted)
  MUREL_WEBVIEW2_PLACEHOLDER(add_FrameNavigationStarting)
  MUREL_WEBVIEW2_PLACEHOLDER(remove_FrameNavigationStarting)
  MUREL_WEBVIEW2_PLACEHOLDER(add_FrameNavigationCompleted)
  MUREL_WEBVIEW2_PLACEHOLDER(remove_FrameNavigationCompleted)
  MUREL_WEBVIEW2_PLACEHOLDER(add_ScriptDialogOpening)
  MUREL_WEBVIEW2_PLACEHOLDER(remove_ScriptDialogOpening)
  MUREL_WEBVIEW2_PLACEHOLDER(add_PermissionRequested)
  MUREL_WEBVIEW2_PLACEHOLDER(remove_PermissionRequested)
  virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(
      ICoreWebView2ProcessFailedEventHandler* handler, EventRegistrationToken* token) = 0;
  MUREL_WEBVIEW2_PLACEHOLDER(remove_ProcessFailed)
  virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR javaScript,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
  MUREL_WEBVIEW2_PLACEHOLDER(RemoveScriptToExecuteOnDocumentCreated)
  virtual HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR javaScript, ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
  MUREL_WEBVIEW2_PLACEHOLDER(CapturePreview)
  MUREL_WEBVIEW2_PLACEHOLDER(Reload)
  MUREL_WEBVIEW2_PLACEHOLDER(PostWebMessageAsJson)
  MUREL_WEBVIEW2_PLACEHOLDER(PostWebMessageAsString)
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
      ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) = 0;
  MUREL_WEBVIEW2_PLACEHOLDER(remove_WebMessageReceived)
  MUREL_WEBVIEW2_PLACEHOLDER(CallDevToolsProtocolMethod)
  MUREL_WEBVIEW2_PLACEHOLDER(get_BrowserProcessId)
  MUREL_WEBVIEW2_PLACEHOLDER(get_CanGoBack)
  MUREL_WEBVIEW2_PLACEHOLDER(get_CanGoForward)
  MUREL_WEBVIEW2_PLACEHOLDER(GoBack)
  MUREL_WEBVIEW2_PLACEHOLDER(GoForward)
  MUREL_WEBVIEW2_PLACEHOLDER(GetDevToolsProtocolEventReceiver)
  MUREL_WEBVIEW2_PLACEHOLDER(Stop)
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(
      ICoreWebView2NewWindowRequestedEventHandler* handler, EventRegistrationToken* token) = 0;
  MUREL_WEBVIEW2_PLACEHOLDER(remove_NewWindowRequested)
  MUREL_WEBVIEW2_PLACEHOLDER(add_DocumentTitleChanged)
  MUREL_WEBVIEW2_PLACEHOLDER(remove_DocumentTitleChanged)
  MUREL_WEBVIEW2_PLACEHOLDER(get_DocumentTitle)
  MUREL_WEBVIEW2_PLACEHOLDER(AddHostObjectToScript)
  MUREL_WEBVIEW2_PLACEHOLDER(RemoveHostObjectFromScript)
  MUREL_WEBVIEW2_PLACEHOLDER(OpenDevToolsWindow)
  MUREL_WEBVIEW2_PLACEHOLDER(add_ContainsFullScreenElementChanged)
  MUREL_WEBVIEW2_PLACEHOLDER(remove_ContainsFullScreenElementChanged)
  MUREL_WEBVIEW2_PLACEHOLDER(get_ContainsFullScreenElement)
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
      ICoreWebView2WebResourceRequestedEventHandler* handler, EventRegistrationToken* token) = 0;
  MUREL_WEBVIEW2_PLACEHOLDER(remove_WebResourceRequested)
  virtual HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0;
  MUREL_WEBVIEW2_PLACEHOLDER(RemoveWebResourceRequestedFilter)
  MUREL_WEBVIEW2_PLACEHOLDER(add_WindowCloseRequested)
  MUREL_WEBVIEW2_PLACEHOLDER(remove_WindowCloseRequested)
};

struct ICoreWebView2Controller : IUnknown {
  MUREL_WEBVIEW2_PLACEHOLDER(get_IsVisible)
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) = 0;
  MUREL_WEBVIEW2_PLACEHOLDER(get_Bounds)
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  MUREL_WEBVIEW2_PLACEHOLDER(get_ZoomFactor)
  MUREL_WEBVIEW2_PLACEHOLDER(put_ZoomFactor)
  MUREL_WEBVIEW2_PLACEHOLDER(add_ZoomFactorChanged)
  MUREL_WEBVIEW2_PLACEHOLDER(remove_ZoomFactorChanged)
  MUREL_WEBVIEW2_PLACEHOLDER(SetBoundsAndZoomFactor)
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;
  MUREL_WEBVIEW2_PLACEHOLDER(add_MoveFocusRequested)
  MUREL_WEBVIEW2_PLACEHOLDER(remove_MoveFocusRequested)
  MUREL_WEBVIEW2_PLACEHOLDER(add_GotFocus)
  MUREL_WEBVIEW2_PLACEHOLDER(remove_GotFocus)
  MUREL_WEBVIEW2_PLACEHOLDER(add_LostFocus)
  MUREL_WEBVIEW2_PLACEHOLDER(remove_LostFocus)
  MUREL_WEBVIEW2_PLACEHOLDER(add_AcceleratorKeyPressed)
  MUREL_WEBVIEW2_PLACEHOLDER(remove_AcceleratorKeyPressed)
  MUREL_WEBVIEW2_PLACEHOLDER(get_ParentWindow)
  MUREL_WEBVIEW2_PLACEHOLDER(put_ParentWindow)
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;
};

struct ICoreWebView2Controller2 : ICoreWebView2Controller {
  MUREL_WEBVIEW2_PLACEHOLDER(get_DefaultBackgroundColor)
  virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) = 0;
};

struct ICoreWebView2Controller3 : ICoreWebView2Controller2 {
  MUREL_WEBVIEW2_PLACEHOLDER(get_RasterizationScale)
  MUREL_WEBVIEW2_PLACEHOLDER(put_RasterizationScale)
  MUREL_WEBVIEW2_PLACEHOLDER(get_ShouldDetectMonitorScaleChanges)
  MUREL_WEBVIEW2_PLACEHOLDER(put_ShouldDetectMonitorScaleChanges)
  MUREL_WEBVIEW2_PLACEHOLDER(add_RasterizationScaleChanged)
  MUREL_WEBVIEW2_PLACEHOLDER(remove_RasterizationScaleChanged)
  MUREL_WEBVIEW2_PLACEHOLDER(get_BoundsMode)
  MUREL_WEBVIEW2_PLACEHOLDER(put_BoundsMode)
};

struct ICoreWebView2Controller4 : ICoreWebView2Controller3 {
  MUREL_WEBVIEW2_PLACEHOLDER(get_AllowExternalDrop)
  virtual HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) = 0;
};

struct ICoreWebView2Environment : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) = 0;
  MUREL_WEBVIEW2_PLACEHOLDER(get_BrowserVersionString)
  MUREL_WEBVIEW2_PLACEHOLDER(add_NewBrowserVersionAvailable)
  MUREL_WEBVIEW2_PLACEHOLDER(remove_NewBrowserVersionAvailable)
};

#undef MUREL_WEBVIEW2_HANDLER
#undef MUREL_WEBVIEW2_PLACEHOLDER
#pragma GCC diagnostic pop

// The loader's two functions, exported by WebView2Loader.dll.
STDAPI CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
    ICoreWebView2EnvironmentOptions* environmentOptions,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);
STDAPI GetAvailableCoreWebView2BrowserVersionString(PCWSTR browserExecutableFolder,
                                                    LPWSTR* versionInfo);

// The interface ids.
inline constexpr IID IID_ICoreWebView2Environment{
    0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
inline constexpr IID IID_ICoreWebView2Controller{
    0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
inline constexpr IID IID_ICoreWebView2Controller4{
    0x97d418d5, 0xa426, 0x4e49, {0xa1, 0x51, 0xe1, 0xa1, 0x0f, 0x32, 0x7d, 0x9e}};
inline constexpr IID IID_ICoreWebView2{
    0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
inline constexpr IID IID_ICoreWebView2Settings{
    0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
inline constexpr IID IID_ICoreWebView2Settings3{
    0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};
inline constexpr IID IID_ICoreWebView2WebResourceRequestedEventArgs{
    0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
inline constexpr IID IID_ICoreWebView2WebResourceRequest{
    0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
inline constexpr IID IID_ICoreWebView2WebResourceResponse{
    0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
inline constexpr IID IID_ICoreWebView2WebMessageReceivedEventArgs{
    0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
inline constexpr IID IID_ICoreWebView2NavigationStartingEventArgs{
    0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
inline constexpr IID IID_ICoreWebView2NewWindowRequestedEventArgs{
    0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
inline constexpr IID IID_ICoreWebView2ProcessFailedEventArgs{
    0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};
inline constexpr IID IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler{
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
inline constexpr IID IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler{
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
inline constexpr IID IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler{
    0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
inline constexpr IID IID_ICoreWebView2WebResourceRequestedEventHandler{
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
inline constexpr IID IID_ICoreWebView2WebMessageReceivedEventHandler{
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
inline constexpr IID IID_ICoreWebView2NavigationStartingEventHandler{
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
inline constexpr IID IID_ICoreWebView2NewWindowRequestedEventHandler{
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
inline constexpr IID IID_ICoreWebView2ProcessFailedEventHandler{
    0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
inline constexpr IID IID_ICoreWebView2ExecuteScriptCompletedHandler{
    0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};

#endif
