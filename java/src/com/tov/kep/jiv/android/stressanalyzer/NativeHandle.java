package com.tov.kep.jiv.android.stressanalyzer;

/**
 * The handle of one native object, 0 once released, and its release action. Every call on the
 * object holds this handle's lock, so the release (by close or by the cleaner) waits for a call in
 * progress. The action refers to the handle alone, never to the Java object that owns it, so that
 * the owner can become unreachable.
 */
final class NativeHandle implements Runnable {
  /** Frees a native object: a class's static native method. */
  interface Destroyer {
    void destroy(long handle);
  }

  private long handle;
  private final String closedMessage;
  private final Destroyer destroyer;
  private NativeCleaner.Cleanable cleanable;

  private NativeHandle(long handle, String closedMessage, Destroyer destroyer) {
    this.handle = handle;
    this.closedMessage = closedMessage;
    this.destroyer = destroyer;
  }

  /**
   * Takes {@code handle} over for {@code owner}: released by {@link #close}, or by {@code cleaner}
   * once {@code owner} is unreachable. If the registration fails the object is released at once
   * and the failure thrown.
   *
   * @param closedMessage the message of the {@link IllegalStateException} after release
   */
  static NativeHandle own(
      Object owner,
      long handle,
      String closedMessage,
      Destroyer destroyer,
      NativeCleaner.Registrar cleaner) {
    NativeHandle state = new NativeHandle(handle, closedMessage, destroyer);
    try {
      state.cleanable = cleaner.register(owner, state);
    } catch (RuntimeException | Error failed) {
      state.run();
      throw failed;
    }
    return state;
  }

  /**
   * The handle, for a call made while holding this object's lock.
   *
   * @throws IllegalStateException once released
   */
  long open() {
    if (handle == 0) {
      throw new IllegalStateException(closedMessage);
    }
    return handle;
  }

  /** Releases the native object now unless it was released. */
  void close() {
    cleanable.clean();
  }

  /** The release action the cleaner runs. */
  @Override
  public synchronized void run() {
    if (handle != 0) {
      destroyer.destroy(handle);
      handle = 0;
    }
  }
}
