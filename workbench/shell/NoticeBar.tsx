// The bar above the stage: what happened to the live document's file on disk
// (changed by another program, deleted or moved, reloaded) and the session's notices.
import { type ReactElement } from 'react';
import { useStore } from 'zustand';
import { hostErrorMessage } from '../session/hostErrors';
import { dismissDiskAlert, keepEditing, reloadFromDisk } from '../session/diskWatch';
import { displayName } from '../session/flows';
import { dismissNotice, notify, noticeStore } from '../session/notices';
import { useDoc, useT } from './hooks';

function DiskAlertRow(): ReactElement | null {
  const t = useT();
  const docId = useDoc((s) => s.docId);
  const alert = useDoc((s) => s.diskAlert);
  const name = useDoc((s) => displayName(s));
  if (!docId || !alert) return null;
  const reload = () =>
    reloadFromDisk(docId).catch((error) => notify(hostErrorMessage(error), 'error'));
  if (alert.kind === 'changed') {
    return (
      <div className="wb-notice warning" role="alert" data-disk="changed">
        <span className="wb-notice-text">{t('disk.changedBar', { name })}</span>
        <button type="button" className="wb-notice-btn" onClick={reload}>
          {t('disk.reload')}
        </button>
        <button type="button" className="wb-notice-btn primary" onClick={() => keepEditing(docId)}>
          {t('disk.keep')}
        </button>
      </div>
    );
  }
  const text = alert.kind === 'missing' ? t('disk.missingBar', { name }) : t('disk.reloaded', { name });
  return (
    <div className={`wb-notice ${alert.kind === 'missing' ? 'warning' : 'info'}`} role="status" data-disk={alert.kind}>
      <span className="wb-notice-text">{text}</span>
      <button type="button" className="wb-notice-btn" onClick={() => dismissDiskAlert(docId)} aria-label={t('disk.dismiss')}>
        ×
      </button>
    </div>
  );
}

export function NoticeBar(): ReactElement | null {
  const t = useT();
  const notices = useStore(noticeStore, (s) => s.notices);
  return (
    <>
      <DiskAlertRow />
      {notices.map((n) => (
        <div key={n.id} className={`wb-notice ${n.kind}`} role={n.kind === 'info' ? 'status' : 'alert'}>
          <span className="wb-notice-text">{n.text}</span>
          <button type="button" className="wb-notice-btn" onClick={() => dismissNotice(n.id)} aria-label={t('disk.dismiss')}>
            ×
          </button>
        </div>
      ))}
    </>
  );
}
