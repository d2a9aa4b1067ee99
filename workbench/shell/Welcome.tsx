// The area shown when no document is open: an empty surface under the toolbar.
import type { ReactElement } from 'react';

export function Welcome(): ReactElement {
  return <div className="wb-welcome" data-welcome="" />;
}
