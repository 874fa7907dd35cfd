;;; emacs_test.el --- Emacs and eglot against media-codecs lsp  -*- lexical-binding: t -*-
;; SPDX-License-Identifier: Apache-2.0

;; Emacs in batch mode with Debian's eglot, set up by the README's own Emacs
;; configuration: a copy of examples/broken opened (the copy stands inside
;; the git checkout, so eglot's project, the workspace folder it sends, is
;; the checkout and not the device tree), its diagnostics compared with
;; `check --format json', a typo typed without saving and its diagnostic
;; seen in place, an element completed after "<" through
;; completion-at-point, hover asked, definition of an Include followed
;; through xref, the quick fix for a misspelt element applied through
;; eglot-code-actions, the buffer formatted through eglot-format-buffer, a
;; codec renamed across two files through eglot-rename, the workspace's
;; symbols found through xref's apropos.
;; Every wait polls with a timeout.
;;
;; Environment: MEDIA_CODECS (the tool, whose directory leads PATH), README
;; (the README.md with the configuration), EXAMPLES (examples/broken), WORK
;; (a directory of its own for the copy).  eglot's own deferred work (the
;; connection after the first command, the change sent after idle time)
;; runs here when a user's next command or idle time would run it.

(require 'cl-lib)
(require 'json)
(require 'subr-x)
(require 'nxml-mode)
(require 'xref)

(defvar mc-timeout 20)

(defun mc-env (name)
  (or (getenv name) (error "%s is not set" name)))

(defun mc-say (text)
  (princ (concat text "\n")))

(defun mc-check (condition format-string &rest args)
  (unless condition (error "%s" (apply #'format format-string args))))

(defun mc-wait (what predicate)
  (let ((deadline (+ (float-time) mc-timeout)))
    (while (and (not (funcall predicate)) (< (float-time) deadline))
      (accept-process-output nil 0.05))
    (mc-check (funcall predicate) "timed out waiting for %s" what)))

(defun mc-readme-block (readme)
  "The Emacs configuration of README's Editors section."
  (with-temp-buffer
    (insert-file-contents readme)
    (goto-char (point-min))
    (mc-check (re-search-forward "^## Editors" nil t) "no Editors section in %s" readme)
    (mc-check (re-search-forward "^```elisp\n" nil t) "no Emacs configuration in %s" readme)
    (let ((start (point)))
      (mc-check (re-search-forward "^```$" nil t) "the Emacs configuration is not closed")
      (buffer-substring-no-properties start (match-beginning 0)))))

(defun mc-line (buffer line)
  "Line LINE (1-based) of BUFFER, without its end."
  (with-current-buffer buffer
    (save-excursion
      (goto-char (point-min))
      (forward-line (1- line))
      (buffer-substring-no-properties (line-beginning-position) (line-end-position)))))

(defun mc-goto (line column)
  "Point to LINE (1-based) and COLUMN (0-based characters)."
  (goto-char (point-min))
  (forward-line (1- line))
  (move-to-column column))

(defvar mc-published (make-hash-table :test #'equal)
  "The diagnostics last published, by file path.")

(defun mc-diagnostics (file)
  (append (gethash file mc-published) nil))

(defun mc-diagnostic-at (file line text)
  "The published diagnostic of FILE on LINE (0-based) whose message has TEXT."
  (cl-find-if (lambda (d)
                (and (= (plist-get (plist-get (plist-get d :range) :start) :line) line)
                     (string-search text (plist-get d :message))))
              (mc-diagnostics file)))

(defun mc-run ()
  (let* ((tool (mc-env "MEDIA_CODECS"))
         (readme (mc-env "README"))
         (examples (mc-env "EXAMPLES"))
         (work (mc-env "WORK"))
         (root (expand-file-name "tree" work))
         (decoders (expand-file-name "vendor/etc/media_codecs_audio_decoders.xml" root))
         (main (expand-file-name "vendor/etc/media_codecs.xml" root)))
    (delete-directory root t)
    (make-directory work t)
    (copy-directory examples root nil t t)
    (let* ((expected (json-parse-string
                      (with-output-to-string
                        (call-process tool nil standard-output nil
                                      "check" "--root" root "--format" "json"))
                      :object-type 'plist :array-type 'list :null-object nil))
           server buffer)
      ;; Diagnostics as the server published them, by file path.
      (cl-defmethod eglot-handle-notification :before
        (_server (_method (eql textDocument/publishDiagnostics)) &key uri diagnostics
                 &allow-other-keys)
        (puthash (eglot--uri-to-path uri) diagnostics mc-published))

      ;; The configuration of the README's Editors section, as a user pastes it.
      (eval (car (read-from-string (concat "(progn " (mc-readme-block readme) ")"))) t)

      (setq buffer (find-file-noselect decoders))
      (set-buffer buffer)
      (run-hooks 'post-command-hook)
      (mc-wait "the README's configuration to start the server"
               (lambda () (setq server (eglot-current-server))))
      (mc-wait "the first diagnostics" (lambda () (gethash decoders mc-published)))

      ;; 1. The diagnostics are check's findings of the file, one for one;
      ;; each spans the range at fault, which ends where check's finding
      ;; says its range ends.
      (let ((severities '(1 "error" 2 "warning" 3 "information" 4 "hint"))
            want got)
        (dolist (f (plist-get expected :findings))
          (when (equal (concat root (plist-get f :file)) decoders)
            (push (format "%d-%d:%d %s %s" (plist-get f :line)
                          (plist-get (plist-get f :end) :line)
                          (plist-get (plist-get f :end) :column)
                          (plist-get f :severity) (plist-get f :message))
                  want)))
        (dolist (d (mc-diagnostics decoders))
          (let ((start (plist-get (plist-get d :range) :start))
                (end (plist-get (plist-get d :range) :end)))
            (mc-check (equal (plist-get d :source) "media-codecs")
                      "a diagnostic without its source: %S" d)
            (push (format "%d-%d:%d %s %s" (1+ (plist-get start :line))
                          (1+ (plist-get end :line))
                          (1+ (plist-get end :character))
                          (plist-get severities (plist-get d :severity))
                          (plist-get d :message))
                  got)))
        (setq want (sort want #'string<) got (sort got #'string<))
        (mc-check (= (length want) 3) "check found %d findings in the file, not 3" (length want))
        (mc-check (equal want got) "diagnostics differ from check:\n  check: %S\n  editor: %S"
                  want got)
;; flymake shows them: it starts once the buffer is displayed, which
        ;; a batch session never does.
        (flymake-start nil t)
        (mc-wait "flymake to show the diagnostics"
                 (lambda () (= (length (flymake-diagnostics)) (length got))))
        (mc-say (format "ok: %d diagnostics as check reports them" (length got))))

      ;; 2. A typo typed and not saved: its diagnostic appears where it stands.
      (mc-goto 6 0)
      (insert "        <Qurk name=\"typed\"/>\n")
      (eglot--signal-textDocument/didChange)
      (mc-wait "the typo's diagnostic" (lambda () (mc-diagnostic-at decoders 5 "'Qurk'")))
      (let ((typo (mc-diagnostic-at decoders 5 "'Qurk'")))
        (mc-check (and (= (plist-get (plist-get (plist-get typo :range) :start) :character) 9)
                       (= (plist-get (plist-get (plist-get typo :range) :end) :character) 13))
                  "the typo's diagnostic spans %S, not its name" (plist-get typo :range)))
      (mc-check (buffer-modified-p) "the buffer was saved")
      (mc-say "ok: the unsaved typo reported on its name at 6:10")

      ;; 3. Completion inside a decoder of this included file: after "<" the
      ;; elements of a MediaCodec; after "<Qu" the one, completed.
      (mc-goto 6 0)
      (delete-region (point) (line-end-position))
      (insert "        <")
      (eglot--signal-textDocument/didChange)
      (let* ((capf (eglot-completion-at-point))
             (labels (mapcar (lambda (proxy)
                               (plist-get (get-text-property 0 'eglot--lsp-item proxy) :label))
                             (all-completions (buffer-substring (nth 0 capf) (nth 1 capf))
                                              (nth 2 capf)))))
        (setq labels (sort labels #'string<))
        (mc-check (equal labels '("Feature" "Include" "Limit" "Quirk" "Type"))
                  "completion after '<' offered %S" labels)
        (mc-say (format "ok: completion after '<' in a decoder: %s" (string-join labels " "))))
      (insert "Qu")
      (eglot--signal-textDocument/didChange)
      (let ((completion-styles '(basic)))
        (completion-at-point))
      (mc-check (equal (mc-line buffer 6) "        <Quirk name=\"\"/>")
                "completion left: %s" (mc-line buffer 6))
      (mc-goto 6 0)
      (delete-region (point) (progn (forward-line 1) (point)))
      (eglot--signal-textDocument/didChange)
      (mc-say "ok: '<Qu' completed to a whole Quirk")

      ;; 4. Hover on the first codec: what the element does where the main
      ;; list's Include puts it.
      (mc-goto 4 6)
      (let* ((hover (jsonrpc-request server :textDocument/hover
                                     (eglot--TextDocumentPositionParams)))
             (text (plist-get (plist-get hover :contents) :value)))
        (mc-check (and text (string-search "**MediaCodec** in Decoders" text))
                  "hover said %S" hover))
      (mc-say "ok: hover on a MediaCodec of the included file")

      ;; 5. Definition of the Include that brings the file in, through xref.
      (let ((main-buffer (find-file-noselect main)))
        (set-buffer main-buffer)
        (run-hooks 'post-command-hook)
        (mc-wait "the server on the main list" (lambda () (eglot-current-server)))
        (mc-check (eq (eglot-current-server) server) "a second server for the same tree")
        (goto-char (point-min))
        (search-forward "media_codecs_audio_decoders.xml")
        (backward-char 5)
        (let* ((found (xref-backend-definitions 'eglot (xref-backend-identifier-at-point 'eglot)))
               (file (and found (xref-location-group (xref-item-location (car found))))))
          (mc-check (= (length found) 1) "definition answered %S" found)
          (mc-check (equal (expand-file-name file) decoders) "definition leads to %s" file))
        (set-buffer buffer))
      (mc-say "ok: definition of the Include")

      ;; 6. The quick fix for the misspelt Limit element, applied.
      (let ((limt (mc-diagnostic-at decoders 6 "'Limt'")))
        (mc-check limt "no diagnostic for Limt on line 7")
        (mc-goto 7 9)
        (eglot-code-actions (line-beginning-position) (line-end-position) "quickfix" t)
        (mc-check (equal (mc-line buffer 7) "        <Limit name=\"bitrate\" range=\"4750-23850\"/>")
                  "the fix left: %s" (mc-line buffer 7))
        (eglot--signal-textDocument/didChange)
        (mc-wait "the fixed line's diagnostic to go"
                 (lambda () (null (mc-diagnostic-at decoders 6 "'Limt'")))))
      (mc-say "ok: quick fix applied")

      ;; 7. Formatting with the README's settings: the line laid out again,
      ;; the rest as it was.
      (let ((count (count-lines (point-min) (point-max))))
        (mc-goto 7 0)
        (delete-region (point) (line-end-position))
        (insert "  <Limit   name=\"bitrate\"  range=\"4750-23850\" />")
        (eglot--signal-textDocument/didChange)
        (eglot-format-buffer)
        (mc-check (equal (mc-line buffer 7) "        <Limit name=\"bitrate\" range=\"4750-23850\"/>")
                  "formatting left: %s" (mc-line buffer 7))
        (mc-check (= (count-lines (point-min) (point-max)) count)
                  "formatting changed the number of lines"))
      (mc-say "ok: formatting applied")

      ;; 8. A codec renamed across the tree: its definition in the video
      ;; file and its two updates in the performance list, not visited.
      (let* ((video (expand-file-name "vendor/etc/media_codecs_video.xml" root))
             (perf (expand-file-name "vendor/etc/media_codecs_performance.xml" root))
             (video-buffer (find-file-noselect video)))
        (set-buffer video-buffer)
        (run-hooks 'post-command-hook)
        (mc-wait "the server on the video file" (lambda () (eglot-current-server)))
        (mc-goto 6 30)
        ;; eglot asks before it edits a file that is not visited; the
        ;; user answers yes.
        (let (asked)
          (cl-letf (((symbol-function 'y-or-n-p) (lambda (prompt) (setq asked prompt) t)))
            (eglot-rename "acme.video.decoder.main"))
          (mc-check (and asked (string-search perf asked))
                    "eglot did not ask to edit the performance list: %S" asked))
        (let ((perf-buffer (find-buffer-visiting perf)))
          (mc-check perf-buffer "the rename did not reach the performance list")
          (dolist (at (list (cons video-buffer 6) (cons perf-buffer 9) (cons perf-buffer 14)))
            (mc-check (string-search "name=\"acme.video.decoder.main\"" (mc-line (car at) (cdr at)))
                      "line %d of %s: %s" (cdr at) (buffer-name (car at))
                      (mc-line (car at) (cdr at)))))
        (set-buffer buffer))
      (mc-say "ok: rename of a codec applied in two files")

      ;; 9. The workspace's symbols through xref's apropos, which eglot asks
      ;; of workspace/symbol: the codecs and settings whose names hold the
      ;; query's letters in order, each at the element that created it (the
      ;; codecs of the audio decoders, created before the load emptied the
      ;; codec map). eglot's summary is the element's line.
      (let ((found (mapcar (lambda (item)
                             (let ((location (xref-item-location item))
                                   (summary (xref-item-summary item)))
                               (format "%s:%d %s"
                                       (file-name-nondirectory (xref-location-group location))
                                       (xref-location-line location)
                                       (if (string-match "name=\"\\([^\"]*\\)\"" summary)
                                           (match-string 1 summary)
                                         summary))))
                           (xref-backend-apropos 'eglot "ro"))))
        (setq found (sort found #'string<))
        (mc-check (equal found '("media_codecs.xml:7 secure-session-limit"
                                 "media_codecs.xml:8 low-power-audio-offload"
                                 "media_codecs.xml:9 performance-profile"
                                 "media_codecs_audio_decoders.xml:21 acme.audio.decoder.surround"
                                 "media_codecs_audio_decoders.xml:4 lumen.audio.decoder.voice"))
                  "workspace symbols: %S" found))
      (mc-say "ok: workspace symbols through xref's apropos")

      (let ((eglot-autoshutdown nil))
        (eglot-shutdown server)))))

(condition-case problem
    (progn (mc-run) (kill-emacs 0))
  (error
   (mc-say (format "FAILED: %s" (error-message-string problem)))
   (kill-emacs 1)))

;;; emacs_test.el ends here
