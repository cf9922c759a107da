package com.velmora.stickerplay.test;

import com.velmora.stickerplay.StickerplayNative;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.HttpURLConnection;
import java.net.URL;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.atomic.AtomicInteger;
import javax.net.ssl.HttpsURLConnection;
import javax.net.ssl.SSLException;
import javax.net.ssl.SSLSocketFactory;

/**
 * The module's network as an Android app gives it with HttpURLConnection: one connection per
 * request on a thread of the app's, redirects left to the module, the platform's trust (here a
 * socket factory that trusts the test's own certificate, as a network security config would).
 */
final class HttpUrlConnectionTransport implements StickerplayNative.HttpTransport {
  private final SSLSocketFactory tls;
  private final ExecutorService threads = Executors.newCachedThreadPool();
  private final Map<Long, HttpURLConnection> open = new ConcurrentHashMap<>();
  private final Set<Long> cancelled = ConcurrentHashMap.newKeySet();
  final AtomicInteger started = new AtomicInteger();

  /** {@code tls}: null for the platform's own trust. */
  HttpUrlConnectionTransport(SSLSocketFactory tls) {
    this.tls = tls;
  }

  @Override
  public void start(
      long id,
      String method,
      String url,
      String[] headerNames,
      String[] headerValues,
      byte[] body,
      int connectTimeoutMs,
      int timeoutMs) {
    started.incrementAndGet();
    Request request =
        new Request(id, method, url, headerNames, headerValues, body, connectTimeoutMs, timeoutMs);
    threads.execute(() -> run(request));
  }

  @Override
  public void cancel(long id) {
    cancelled.add(id);
    HttpURLConnection c = open.remove(id);
    if (c != null) c.disconnect();
  }

  void close() {
    threads.shutdownNow();
  }

  private record Request(
      long id,
      String method,
      String url,
      String[] headerNames,
      String[] headerValues,
      byte[] body,
      int connectTimeoutMs,
      int timeoutMs) {}

  private void run(Request r) {
    final long id = r.id();
    HttpURLConnection c = null;
    try {
      c = (HttpURLConnection) new URL(r.url()).openConnection();
      if (c instanceof HttpsURLConnection && tls != null)
        ((HttpsURLConnection) c).setSSLSocketFactory(tls);
      open.put(id, c);
      c.setInstanceFollowRedirects(false);
      c.setUseCaches(false);
      c.setConnectTimeout(r.connectTimeoutMs());
      c.setReadTimeout(r.timeoutMs());
      c.setRequestMethod(r.method());
      for (int i = 0; i < r.headerNames().length; ++i)
        c.setRequestProperty(r.headerNames()[i], r.headerValues()[i]);
      if (r.method().equals("POST")) {
        c.setDoOutput(true);
        c.setFixedLengthStreamingMode(r.body().length);
        try (OutputStream out = c.getOutputStream()) {
          out.write(r.body());
        }
      }
      int status = c.getResponseCode();
      List<String> names = new ArrayList<>();
      List<String> values = new ArrayList<>();
      for (Map.Entry<String, List<String>> header : c.getHeaderFields().entrySet()) {
        if (header.getKey() == null) continue; // the status line
        for (String value : header.getValue()) {
          names.add(header.getKey());
          values.add(value);
        }
      }
      if (cancelled.contains(id)) return;
      StickerplayNative.httpResponse(
          id, status, names.toArray(new String[0]), values.toArray(new String[0]));
      InputStream in = status >= 400 ? c.getErrorStream() : c.getInputStream();
      if (in != null) {
        try (InputStream answer = in) {
          byte[] piece = new byte[16 * 1024];
          for (int n; (n = answer.read(piece)) > 0; ) {
            if (cancelled.contains(id)) return;
            StickerplayNative.httpBody(id, piece, 0, n);
          }
        }
      }
      StickerplayNative.httpFinished(id);
    } catch (SSLException e) {
      if (!cancelled.contains(id))
        StickerplayNative.httpFailed(id, StickerplayNative.ERROR_TLS, e.toString());
    } catch (IOException e) {
      if (!cancelled.contains(id))
        StickerplayNative.httpFailed(id, StickerplayNative.ERROR_NETWORK, e.toString());
    } finally {
      open.remove(id);
      if (c != null) c.disconnect();
    }
  }
}
