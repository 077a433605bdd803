package com.tov.kep.jiv.android.stressanalyzer;

import java.lang.ref.PhantomReference;
import java.lang.ref.ReferenceQueue;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.util.Collections;
import java.util.HashSet;
import java.util.Set;

/**
 * Runs a release action once its owner has become unreachable, unless it ran before: the safety
 * net behind the {@code close()} of a class that owns native memory. The platform's {@code
 * java.lang.ref.Cleaner} where it exists (Java 9 and later, Android API 33 and later); where it
 * does not (Java 8 and older Android, which these classes also run on, so it is looked up by name
 * and never linked), a phantom reference queue drained by a daemon thread of its own.
 */
final class NativeCleaner {
  /** One registered action. */
  interface Cleanable {
    /** Runs the action now unless it has run; it runs at most once. */
    void clean();
  }

  /** Registers actions against their owners. */
  interface Registrar {
    /**
     * Registers {@code action}, which must not refer to {@code owner}, to run once {@code owner}
     * is unreachable.
     */
    Cleanable register(Object owner, Runnable action);
  }

  /** The platform's Cleaner if there is one, otherwise the phantom reference queue. */
  static final Registrar DEFAULT = platformOrFallback();

  private NativeCleaner() {}

  /** Whether {@link #DEFAULT} is the platform's Cleaner. */
  static boolean usesPlatformCleaner() {
    return DEFAULT instanceof PlatformCleaner;
  }

  private static Registrar platformOrFallback() {
    try {
      return new PlatformCleaner();
    } catch (ReflectiveOperationException | LinkageError | SecurityException absent) {
      return new PhantomCleaner();
    }
  }

  /** java.lang.ref.Cleaner, called by reflection so that the class loads without it. */
  static final class PlatformCleaner implements Registrar {
    private final Object cleaner;
    private final Method register;
    private final Method clean;

    PlatformCleaner() throws ReflectiveOperationException {
      Class<?> cleanerClass = Class.forName("java.lang.ref.Cleaner");
      cleaner = cleanerClass.getMethod("create").invoke(null);
      register = cleanerClass.getMethod("register", Object.class, Runnable.class);
      clean = Class.forName("java.lang.ref.Cleaner$Cleanable").getMethod("clean");
    }

    @Override
    public Cleanable register(Object owner, Runnable action) {
      final Object cleanable = call(register, cleaner, owner, action);
      return () -> call(clean, cleanable);
    }

    private static Object call(Method method, Object target, Object... arguments) {
      try {
        return method.invoke(target, arguments);
      } catch (InvocationTargetException e) {
        Throwable cause = e.getCause();
        if (cause instanceof RuntimeException) {
          throw (RuntimeException) cause;
        }
        if (cause instanceof Error) {
          throw (Error) cause;
        }
        throw new IllegalStateException(cause);
      } catch (IllegalAccessException e) {
        throw new IllegalStateException(e); // public methods of a public class
      }
    }
  }

  /** A phantom reference queue and the daemon thread that drains it, started when first needed. */
  static final class PhantomCleaner implements Registrar {
    private final ReferenceQueue<Object> queue = new ReferenceQueue<>();
    // Each pending reference stays reachable until it is cleaned, or it would never be enqueued.
    private final Set<Entry> pending = Collections.synchronizedSet(new HashSet<Entry>());
    private Thread drainer;

    private final class Entry extends PhantomReference<Object> implements Cleanable {
      private Runnable action;

      Entry(Object owner, Runnable action) {
        super(owner, queue);
        this.action = action;
      }

      @Override
      public void clean() {
        Runnable once;
        synchronized (this) {
          once = action;
          action = null;
        }
        if (once != null) {
          pending.remove(this);
          once.run();
        }
      }
    }

    @Override
    public Cleanable register(Object owner, Runnable action) {
      Entry entry = new Entry(owner, action);
      pending.add(entry);
      startDrainer();
      return entry;
    }

    private synchronized void startDrainer() {
      if (drainer != null) {
        return;
      }
      Thread thread = new Thread(this::drain, "kep-native-cleaner");
      thread.setDaemon(true);
      try {
        thread.start();
        drainer = thread;
      } catch (OutOfMemoryError noThread) {
        // No thread to be had now: the next registration tries again; close() still releases.
      }
    }

    private void drain() {
      while (true) {
        try {
          ((Entry) queue.remove()).clean();
        } catch (InterruptedException ignored) {
          // Only this class runs the thread; keep draining.
        } catch (RuntimeException failed) {
          // An action that fails has still run once; the others must still run.
        }
      }
    }
  }
}
